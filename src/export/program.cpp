/*
 * Runs the command line from arguments to exit status. The words are checked first, then the
 * encoding, then the folder lock is taken, so a wrong format or option ends before any input is
 * read. One Exporter then serves the formats in turn: lines on written files go to standard
 * output, problems to standard error. The status gathers the worst result of the formats, and a
 * QuitRun exception cuts the loop short.
 */
#include "export/program.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "base/folder_lock.h"
#include "base/process_start.h"
#include "base/stderr_choices.h"
#include "export/export.h"
#include "text/text_encoding.h"

namespace {

using kestrin::exports::Format;
using kestrin::exports::Outcome;

const char kUsage[] =
    "usage: kestrin-export FORMAT [FOLDER] [--encoding NAME]\n"
    "\n"
    "Run in a folder after kestrin (or name the folder): writes the run's\n"
    "results for other programs beside its files, changing none of them.\n"
    "FORMAT is one of\n"
    "  geojson    patents.geojson, ipatents.geojson, ztest.geojson and\n"
    "             iztest.geojson from the layer files (QGIS, kepler.gl, GDAL)\n"
    "  gexf       network.gexf: the town network (Gephi)\n"
    "  graphml    network.graphml: the town network (Gephi, yEd, networkx)\n"
    "  pajek      network.net: the town network (Pajek, VOSviewer)\n"
    "  vosviewer  vosviewer-map.txt and vosviewer-network.txt (VOSviewer)\n"
    "  all        every one of them\n"
    "The town network is read from words.dbf, geo.dbf and coocc.dbf: the towns\n"
    "that geo.dbf places, with their names, coordinates and counts, and the\n"
    "link weights between them.\n"
    "\n"
    "Names are read as UTF-8 when their bytes are valid UTF-8, otherwise in\n"
    "the encoding NAME (default Windows-1252; ISO-8859-15, CP850, CP437 and\n"
    "the others iconv knows); every file written is UTF-8.\n"
    "\n"
    "Exit status: 0 when every file was written from all of its inputs, 2\n"
    "when inputs were missing or unreadable (a format's files are then not\n"
    "written, or written without the lines left out), 1 when a file could not\n"
    "be written or the command line is wrong.\n";

// An empty text prints the usage alone. The 1 is returned as the program's exit status.
int usage_error(const std::string& what) {
  if (!what.empty()) std::fprintf(stderr, "kestrin-export: %s\n", what.c_str());
  std::fputs(kUsage, stderr);
  return 1;
}

}  // namespace

int kestrin::exports::export_program(int argc, char** argv) {
  kestrin::open_standard_streams();
  kestrin::ignore_file_size_signal();
  std::vector<std::string> words;
  std::string encoding_name;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    }
    if (arg == "--version") {
      std::printf("kestrin-export %s\n", KESTRIN_VERSION);
      return 0;
    }
    // "--encoding=" is 11 characters, so substr(11) is the name. The separate form takes the next
    // word whatever it looks like, and ++i keeps that word from being read again as an argument.
    // If the option is repeated, the last one counts.
    if (arg == "--encoding" || arg.substr(0, 11) == "--encoding=") {
      if (arg == "--encoding" && i + 1 == argc) return usage_error("--encoding needs a name");
      encoding_name = arg == "--encoding" ? argv[++i] : std::string(arg.substr(11));
      continue;
    }
    // A lone "-" is not an option and passes as a word.
    if (arg.size() > 1 && arg[0] == '-') return usage_error("unknown option " + std::string(arg));
    words.emplace_back(arg);
  }
  if (words.empty() || words.size() > 2) return usage_error("");

  std::vector<Format> formats;
  if (words[0] == "all") {
    for (const auto& [name, format] : kestrin::exports::format_names()) formats.push_back(format);
  } else if (std::optional<Format> f = kestrin::exports::format_named(words[0])) {
    formats.push_back(*f);
  } else {
    return usage_error("unknown format " + words[0]);
  }
  std::optional<kestrin::Encoding> encoding = kestrin::Encoding::windows_1252();
  // "--encoding=" with nothing after it leaves the default in place.
  if (!encoding_name.empty()) encoding = kestrin::Encoding::named(encoding_name);
  if (!encoding) {
    std::fprintf(stderr,
                 "kestrin-export: unknown encoding %s: name a one-byte encoding as iconv knows it "
                 "(Windows-1252, ISO-8859-15, CP850, CP437, WINDOWS-1250, ...; iconv --list lists them)\n",
                 encoding_name.c_str());
    return 1;
  }
  const std::string folder = words.size() == 2 ? words[1] : ".";

  // Nothing of a run may change while it is read: the folder is taken as a
  // run takes it, and a run that holds it is waited for by the user.
  kestrin::FolderLock lock;
  // A folder in use gives 2, as inputs that cannot be had now; a folder that does not exist gives
  // 1, as a wrong command line.
  if (int e = lock.take(folder); e == EWOULDBLOCK) {
    std::fprintf(stderr, "kestrin-export: %s is in use by a kestrin run; export again once it has ended\n",
                 folder.c_str());
    return 2;
  } else if (e == ENOENT || e == ENOTDIR) {
    std::fprintf(stderr, "kestrin-export: no folder %s\n", folder.c_str());
    return 1;
  }

  kestrin::StderrChoices choices("kestrin-export");
  kestrin::ErrorReport errors(choices);
  // One exporter for all formats, so "all" reads the network once for its four network formats. It
  // keeps references to the encoding and the error report, which must outlive it.
  kestrin::exports::Exporter exporter(folder, *encoding, errors);
  int status = 0;
  try {
    for (Format format : formats) {
      const kestrin::exports::Exported e = exporter.run(format);
      for (const std::string& line : e.written) std::printf("%s\n", line.c_str());
      // The name is looked up from the format, since words[0] may be "all". The pointer stays good
      // because format_names returns a static list.
      const char* name = "";
      for (const auto& [n, f] : kestrin::exports::format_names())
        if (f == format) name = n.c_str();
      for (const std::string& p : e.problems)
        std::fprintf(stderr, "kestrin-export: %s: %s\n", name, p.c_str());
      // 1 outranks 2 whatever the order: Partial then Failed gives 2 and then 1, Failed then
      // Partial stays at 1.
      if (e.outcome == Outcome::Failed) status = 1;
      if (e.outcome == Outcome::Partial && status == 0) status = 2;
    }
  } catch (const kestrin::QuitRun&) {
    // Formats not yet reached are dropped; nothing here removes the files already written.
    return 1;
  }
  return status;
}
