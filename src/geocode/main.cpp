// kestrin-geocode: writes geo.txt, the coordinates of the location names of
// words.dbf, from the gazetteer built into the program; nothing leaves the
// machine.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <string>

#include "geocode/gazetteer.h"
#include "geocode/geo_file.h"
#include "geocode/geocode.h"
#include "geocode/names_input.h"
#include "base/process_start.h"

namespace {

const char kUsage[] =
    "usage: kestrin-geocode [--names FILE] [--force] [FOLDER]\n"
    "\n"
    "Writes geo.txt in the current folder (or FOLDER) with the latitude and\n"
    "longitude of every location name of words.dbf there (its field WORD:\n"
    "\"Palo Alto CA, US\", \"Zurich, CH\"), or of every line of FILE with\n"
    "--names, as kestrin reads it. The places come from the gazetteer built\n"
    "into the program, so no name leaves the machine. Names are compared\n"
    "without regard to case, accents and punctuation, with the state code\n"
    "where there is one, against the main and alternate names of the places\n"
    "of the country; of several, the most populous is taken.\n"
    "\n"
    "A name that is not found gets a line with empty coordinates, which\n"
    "kestrin leaves out. Names found only approximately (by an alternate\n"
    "name, without their state, as a country's capital) and names not found\n"
    "are listed on standard error with the counts.\n"
    "\n"
    "  --names FILE  the names from FILE, one a line, in place of words.dbf\n"
    "  --force       replace an existing geo.txt (otherwise it is kept)\n"
    "\n"
    "Exit status: 0 when every name was found, 2 when geo.txt was written but\n"
    "some names were not found, 1 when nothing was written.\n";

// The stream is a parameter because --help prints to standard output as a normal result, while a
// usage error prints to standard error.
void print_usage(std::FILE* to) {
  std::fprintf(to, "%s\n%s.\n", kUsage, kestrin::geocode::kGazetteerAttribution);
}

// Returns the exit status so that main can leave with it in one statement; 1 tells the caller that
// nothing was written.
int usage_error(const char* what) {
  std::fprintf(stderr, "kestrin-geocode: %s\n\n", what);
  print_usage(stderr);
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  kestrin::open_standard_streams();
  kestrin::ignore_file_size_signal();
  std::filesystem::path folder = ".";
  std::string names_file;
  bool force = false, folder_given = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    // Acts as soon as it is met: arguments after it are not looked at, but a mistake before it is
    // reported first.
    if (arg == "--help" || arg == "-h") {
      print_usage(stdout);
      return 0;
    }
    if (arg == "--version") {
      std::printf("kestrin-geocode %s\n", KESTRIN_VERSION);
      return 0;
    }
    if (arg == "--force") {
      force = true;
    } else if (arg == "--names") {
      if (i + 1 == argc) return usage_error("--names needs a FILE");
      // The next argument is taken as it stands, even if it begins with a dash, and the index
      // moves past it so that it is not read again as FOLDER.
      names_file = argv[++i];
    } else if (!arg.empty() && arg[0] == '-') {
      return usage_error(("unknown option " + arg).c_str());
    } else if (folder_given) {
      return usage_error("one FOLDER at most");
    } else {
      folder = arg;
      folder_given = true;
    }
  }

  const std::filesystem::path target = folder / "geo.txt";
  std::error_code ec;
  // symlink_status does not follow links, so a link named geo.txt whose target is gone counts as
  // existing. A status that cannot be read has another type than not_found, so doubt also keeps
  // the file.
  if (!force && std::filesystem::symlink_status(target, ec).type() != std::filesystem::file_type::not_found) {
    std::fprintf(stderr, "kestrin-geocode: %s exists and is kept; --force replaces it\n", target.c_str());
    return 1;
  }

  std::string error;
  // FOLDER still decides where geo.txt goes when the names come from a file; in that case
  // words.dbf is not opened.
  auto names = names_file.empty() ? kestrin::geocode::names_from_words(folder / "words.dbf", error)
                                  : kestrin::geocode::names_from_file(names_file, error);
  if (!names) {
    std::fprintf(stderr, "kestrin-geocode: %s\n", error.c_str());
    return 1;
  }

  // Declared outside the try block because the text is written and the report printed after it.
  kestrin::geocode::Geocoded geocoded;
  // The folding of names throws when its transliterator cannot be created. Caught here, before the
  // write, so status 1 still means that nothing was written.
  try {
    geocoded = kestrin::geocode::geocode_names(*names);
  } catch (const std::exception& e) {  // a damaged program file, ICU without its rules
    std::fprintf(stderr, "kestrin-geocode: %s\n", e.what());
    return 1;
  }
  // The result is 0 or an error number. force is handed on because geo.txt may have appeared since
  // the check above, while the names were looked up; EEXIST tells that case from other failures.
  if (int e = kestrin::geocode::write_geo_file(target, geocoded.text, force); e != 0) {
    if (e == EEXIST)
      std::fprintf(stderr, "kestrin-geocode: %s appeared meanwhile and is kept; --force replaces it\n", target.c_str());
    else
      std::fprintf(stderr, "kestrin-geocode: %s cannot be written: %s\n", target.c_str(), std::strerror(e));
    return 1;
  }
  // Printed after the write has succeeded, so a failed write is not followed by counts for a file
  // that is not there.
  std::fputs(kestrin::geocode::report(geocoded).c_str(), stderr);
  // Approximate names do not change the status: 12 approximate and 0 not found give 0, while a
  // single name not found gives 2.
  return geocoded.not_found == 0 ? 0 : 2;
}
