// kestrin-sample: writes a sample input folder for kestrin.
//   kestrin-sample DIR [options]   (--help lists them with their defaults)
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <string>

#include "base/numeric.h"
#include "sample/sample_data.h"

namespace {

const char kUsage[] =
    "usage: kestrin-sample DIR [options]\n"
    "\n"
    "Writes a folder of sample inputs for kestrin into DIR (made when missing):\n"
    "geo.txt, ti.dbf, temp2.dbf, words.dbf and, unless --no-coocc, coocc.dbf,\n"
    "which agree with each other as the earlier tools of the chain leave them.\n"
    "Towns come from the town list (real names and coordinates); beyond it\n"
    "they get made-up names and places. The same options give the same bytes.\n"
    "\n"
    "Options (default in brackets):\n"
    "  --towns N       towns the patents are drawn from; words.dbf holds those\n"
    "                  that got a link (with --links, every one) [every town of\n"
    "                  the town list]\n"
    "  --patents N     patents, the records of ti.dbf [600]\n"
    "  --links N       links, the records of temp2.dbf: exactly N, several per\n"
    "                  patent and at least one per town; N must be at least the\n"
    "                  patents and the towns [one to four per patent at random]\n"
    "  --geo-extra N   further places in geo.txt that no patent names [0]\n"
    "  --seed N        the seed of the random draws [1]\n"
    "  --town-list F   the town list, tab-separated: name, country code,\n"
    "                  latitude, longitude [the bundled sample/towns.tsv]\n"
    "  --city-place    CITY of temp2.dbf holds only the place (\"Chicago\"), from\n"
    "                  which the link generation builds the name; the z-test then\n"
    "                  matches no link [the whole name, \"Chicago IL, US\"]\n"
    "  --no-coocc      no link matrix, so that kestrin offers to generate one\n"
    "                  [coocc.dbf is written]\n"
    "  --help, -h      this text\n";

}  // namespace

// Returns 0 on success or after the help text, 2 when the arguments are wrong, and 1 when writing
// the sample fails.
int main(int argc, char** argv) {
  namespace fs = std::filesystem;
  kestrin::sample::Shape shape;
  // Set before the arguments are read, so that --town-list can replace it.
  shape.town_list = KESTRIN_TOWN_LIST;
  std::string dir;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    // Takes the argument after the current option and moves i past it, so the loop does not see it
    // again. The value is taken as it is, even when it starts with a dash: "--town-list --seed"
    // makes "--seed" the file name.
    auto next = [&]() -> std::string {
      if (i + 1 >= argc) throw std::runtime_error(a + " needs a value");
      return argv[++i];
    };
    // Wraps one argument at a time, so a missing value or an unknown option ends the program
    // before anything is created on disk.
    try {
      if (a == "--towns") shape.towns = static_cast<int>(kestrin::val(next()).value());
      else if (a == "--patents") shape.patents = static_cast<int>(kestrin::val(next()).value());
      else if (a == "--links") shape.links = static_cast<int>(kestrin::val(next()).value());
      else if (a == "--geo-extra") shape.geo_extra = static_cast<int>(kestrin::val(next()).value());
      else if (a == "--seed") shape.seed = static_cast<std::uint64_t>(kestrin::val(next()).value());
      else if (a == "--town-list") shape.town_list = next();
      else if (a == "--city-place") shape.city_is_full_name = false;
      else if (a == "--no-coocc") shape.link_matrix = false;
      else if (a == "--help" || a == "-h") {
        // Returns at once: arguments after --help are not looked at, but a bad one before it has
        // already been refused.
        std::fputs(kUsage, stdout);
        return 0;
      } else if (dir.empty() && a[0] != '-') dir = a;
      else throw std::runtime_error("unknown argument " + a);
    } catch (const std::exception& e) {
      // A second folder name also ends here, since the folder branch accepts a name only while
      // `dir` is empty.
      std::fprintf(stderr, "kestrin-sample: %s\n", e.what());
      return 2;
    }
  }
  // Reached when only options were given, or when the folder argument was an empty text. The usage
  // goes to standard error here, unlike for --help.
  if (dir.empty()) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  try {
    // Makes missing parent folders too, and an existing folder is no error.
    fs::create_directories(dir);
    // The counts printed below are those that write_sample reports back, not the options asked
    // for.
    kestrin::sample::Written w = kestrin::sample::write_sample(dir, shape);
    std::printf("%s: %d towns, %d patents, %d links, %d lines in geo.txt\n", dir.c_str(), w.towns, w.patents,
                w.links, w.geo_lines);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "kestrin-sample: %s\n", e.what());
    return 1;
  }
  return 0;
}
