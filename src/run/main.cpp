// kestrin: map layers and location statistics of patent geography, in the
// current folder. No arguments but --help and --version.
//
// The console is the terminal (ncurses) when standard input is one, else the
// plain console that reads keys as bytes from standard input. "Quit" in an
// error box writes the report to standard error and exits with status 1.
#include <malloc.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>
#include <string>

#include "run/driver.h"
#include "run/plain_console.h"
#include "run/terminal_console.h"

namespace {

const char kUsage[] =
    "usage: kestrin\n"
    "\n"
    "Run in a folder that holds geo.txt (a geocoder's list of towns) and the\n"
    "tables ti.dbf, temp2.dbf and words.dbf (and maybe coocc.dbf). kestrin asks\n"
    "for the percentile level and the minimum size of a town, and whether to\n"
    "generate the links when there is no coocc.dbf, then writes the map layers\n"
    "patents.txt, ipatents.txt, ztest.txt, iztest.txt, and, with a link matrix,\n"
    "coocc.txt and network.txt.\n"
    "\n"
    "When standard input is not a terminal, keys are read from it as bytes:\n"
    "  printf '\\r\\r' | kestrin      defaults, no links generated\n"
    "\n"
    "Exit status: 0 after a run, 1 after \"Quit\" in an error box, 130 after Ctrl+C.\n";

// The stages build and drop buffers of many megabytes one after the other
// (index keys, orders, sums). Kept in the heap instead of going back to the
// kernel, each is reused without its pages being faulted in and cleared
// again. The peak stays that of the largest stage.
void keep_freed_memory() {
  mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
  mallopt(M_TRIM_THRESHOLD, 1024 * 1024 * 1024);
  mallopt(M_TOP_PAD, 64 * 1024 * 1024);
}

void write_all(int fd, const std::string& bytes) {
  std::size_t off = 0;
  while (off < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + off, bytes.size() - off);
    if (n <= 0) return;
    off += static_cast<std::size_t>(n);
  }
}

}  // namespace

int main(int argc, char** argv) {
  keep_freed_memory();
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
      std::fputs(kUsage, stdout);
      return 0;
    }
    if (std::strcmp(argv[i], "--version") == 0) {
      std::printf("kestrin %s\n", KESTRIN_VERSION);
      return 0;
    }
  }

  std::unique_ptr<kestrin::Console> console;
  if (::isatty(0)) console = kestrin::TerminalConsole::open();
  if (!console) console = std::make_unique<kestrin::PlainConsole>();

  int status = 0;
  std::string report;
  try {
    kestrin::ErrorReport errors(*console);
    kestrin::Run run(".", *console, errors);
    // Every change of the run's tables goes to the file at once: a run that
    // is killed leaves each field value and mark it had set on disk.
    try {
      kestrin::kestrin(run);
    } catch (const kestrin::QuitRun& quit) {
      report = quit.report();
      status = 1;
    }
    // Leaving this scope closes every table and an open spool (with its 0x1A).
  } catch (const std::exception& e) {
    report = std::string("\r\nkestrin: ") + e.what();
    status = 1;
  }
  console->restore();
  if (!report.empty()) write_all(2, report);
  return status;
}
