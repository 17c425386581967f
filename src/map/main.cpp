// kestrin-map: writes map.html, a map page that opens in any browser without
// a network, from the layer files that kestrin left in the current folder
// (or in FOLDER). Messages on lines of the layer files that could not be read
// go to standard error; the page is written for the rest. Layer files too
// large for the memory at hand are told ("Error MAP/1004  Not enough
// memory: map.html") and no page is written.
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "base/error.h"
#include "base/numeric.h"
#include "base/process_start.h"
#include "base/stderr_choices.h"
#include "map/make_map.h"

namespace {

const char kUsage[] =
    "usage: kestrin-map [FOLDER]\n"
    "\n"
    "Run in a folder after kestrin (or name the folder): reads the layer files\n"
    "patents.txt, ipatents.txt, ztest.txt and iztest.txt (whichever are there,\n"
    "with or without the network lines) and writes map.html beside them: one\n"
    "file with the map, its data and everything it needs, which opens in any\n"
    "browser without a network. The base map is the country outlines inside\n"
    "the page; the online OpenStreetMap tiles are offered in the layer list\n"
    "and fetched only when switched on.\n"
    "\n"
    "Each layer file is a layer that can be switched on and off: its towns as\n"
    "circles in their colour, sized by their patents, and the network lines\n"
    "between linked towns; pointing at one shows its name and description.\n"
    "A line of a layer file that cannot be read is reported on standard error\n"
    "with the file and line number and left out.\n"
    "\n"
    "A layer that shows nothing (no town, or all its towns in one colour\n"
    "class) gets a banner at the top of the page, and its reason on standard\n"
    "error.\n"
    "\n"
    "Exit status: 0 when map.html was written from every line, 2 when it was\n"
    "written with some lines or files left out or with a layer that shows\n"
    "nothing, 1 when it was not written.\n";

// "1 town", "245 towns".
std::string count(std::size_t n, const char* thing) {
  return kestrin::ltrim(kestrin::str(kestrin::whole(static_cast<std::int64_t>(n)))) + " " + thing + (n == 1 ? "" : "s");
}

}  // namespace

int main(int argc, char** argv) {
  kestrin::open_standard_streams();
  kestrin::ignore_file_size_signal();
  std::string folder = ".";
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
      std::fputs(kUsage, stdout);
      return 0;
    }
    if (std::strcmp(argv[i], "--version") == 0) {
      std::printf("kestrin-map %s\n", KESTRIN_VERSION);
      return 0;
    }
    if (argv[i][0] == '-' || i > 1) {
      std::fputs(kUsage, stderr);
      return 1;
    }
    folder = argv[i];
  }

  kestrin::StderrChoices choices("kestrin-map");
  kestrin::ErrorReport errors(choices);
  kestrin::map::MapResult result;
  try {
    result = kestrin::map::make_map(folder, kestrin::map::bundled_assets(), errors);
  } catch (const kestrin::QuitRun& quit) {
    return 1;
  } catch (const std::bad_alloc&) {
    // Whatever was read is given back by now; the page was not written.
    std::fputs("kestrin-map: Error MAP/1004  Not enough memory: map.html\n", stderr);
    return 1;
  }
  std::size_t problems = result.unreadable + result.degenerate.size();
  for (const kestrin::map::LayerFile& layer : result.layers) {
    for (const kestrin::map::Problem& p : layer.problems) std::fprintf(stderr, "%s\n", p.message().c_str());
    problems += layer.problems.size();
  }
  if (result.layers.empty()) {
    std::fprintf(stderr, "kestrin-map: no layer file (patents.txt, ipatents.txt, ztest.txt, iztest.txt) in %s\n",
                 folder.c_str());
    return 1;
  }
  if (!result.written) return 1;
  for (const std::string& reason : result.degenerate) std::fprintf(stderr, "kestrin-map: %s\n", reason.c_str());
  for (const kestrin::map::LayerFile& layer : result.layers) {
    if (!layer.has_header) continue;  // left out of the page, as told above
    const std::string line = layer.file + ": " + count(layer.waypoints.size(), "town") + ", " +
                             count(layer.tracks.size(), "line");
    std::printf("%s\n", line.c_str());
  }
  std::error_code ec;
  const std::filesystem::path shown = std::filesystem::absolute(result.page, ec).lexically_normal();
  std::printf("map: %s\n", (ec ? result.page : shown).c_str());
  return problems == 0 ? 0 : 2;
}
