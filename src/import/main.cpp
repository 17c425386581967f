// kestrin-import: makes a kestrin folder (ti.dbf, temp2.dbf, words.dbf and,
// with coordinates, geo.txt) from delimited tables of patents and links.
// Bad rows and the summary go to standard error.
#include <cstdio>
#include <string>
#include <vector>

#include "import/import_error.h"
#include "import/import_run.h"
#include "import/options.h"
#include "base/process_start.h"

int main(int argc, char** argv) {
  kestrin::open_standard_streams();
  kestrin::ignore_file_size_signal();
  using namespace kestrin::import;
  try {
    const Options options = parse_options(std::vector<std::string>(argv + 1, argv + argc));
    if (options.help) {
      std::fputs(kUsage, stdout);
      return 0;
    }
    if (options.version) {
      std::printf("kestrin-import %s\n", KESTRIN_VERSION);
      return 0;
    }
    const ImportOutcome outcome = run_import(options);
    std::string report;
    std::size_t from = 0;
    while (from < outcome.report.size()) {
      const std::size_t end = outcome.report.find('\n', from);
      report += "kestrin-import: " + outcome.report.substr(from, end + 1 - from);
      from = end + 1;
    }
    std::fputs(report.c_str(), stderr);
    return outcome.left_out == 0 && outcome.not_found == 0 ? 0 : 2;
  } catch (const ImportError& e) {
    std::fprintf(stderr, "kestrin-import: %s\n", e.message().c_str());
    return 1;
  }
}
