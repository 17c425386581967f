#include "run/program.h"

#include <malloc.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>
#include <string>

#include "base/process_start.h"
#include "run/checks.h"
#include "run/command_line.h"
#include "run/driver.h"
#include "run/plain_console.h"
#include "run/terminal_text.h"
#include "run/terminal_type.h"

namespace {

const char kUsage[] =
    "usage: kestrin [--quiet] [FOLDER]\n"
    "\n"
    "Runs in FOLDER (default: the current folder), as if started there. The\n"
    "folder holds geo.txt (a geocoder's list of towns) and the tables ti.dbf,\n"
    "temp2.dbf and words.dbf (and maybe coocc.dbf); docs/inputs.md says what\n"
    "they must hold. kestrin asks for the percentile level and the minimum\n"
    "size of a town, and whether to generate the links when there is no\n"
    "coocc.dbf, then writes the map layers patents.txt, ipatents.txt,\n"
    "ztest.txt, iztest.txt, and, with a link matrix, coocc.txt and network.txt.\n"
    "\n"
    "When standard input is not a terminal, keys are read from it as bytes:\n"
    "  printf '\\r\\r' | kestrin      defaults, no links generated\n"
    "\n"
    "After a run, kestrin prints on standard error what it read and wrote, and\n"
    "a warning for each input that makes a layer meaningless (a missing\n"
    "geo.txt, names that do not agree, NR left blank, ...). A warning never\n"
    "stops the run or changes a file.\n"
    "\n"
    "Options:\n"
    "  --quiet, -q   no summary and no warnings after the run\n"
    "  --help, -h    this text\n"
    "  --version     the version\n"
    "  --            the end of the options (for a folder whose name begins with -)\n"
    "\n"
    "Exit status: 0 after a run, 1 after \"Quit\" in an error box, 2 for a\n"
    "wrong command line or a folder that cannot be entered (nothing is\n"
    "written then), 128 + the signal's number when ended by one (130 after\n"
    "Ctrl+C).\n";

// The stages build and drop buffers of many megabytes one after the other
// (index keys, orders, sums). Kept in the heap instead of going back to the
// kernel, each is reused within a step without its pages being faulted in
// and cleared again. Between the steps the driver gives back the pages of
// the blocks freed amid the heap (malloc_trim), so that what one step left
// free does not add to the peak of the next.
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

int kestrin::kestrin_program(int argc, char** argv) {
  kestrin::open_standard_streams();
  kestrin::ignore_file_size_signal();
  keep_freed_memory();
  const kestrin::CommandLine command = kestrin::parse_command_line(argc, argv);
  switch (command.action) {
    case kestrin::CommandLine::Action::Help:
      std::fputs(kUsage, stdout);
      return 0;
    case kestrin::CommandLine::Action::Version:
      std::printf("kestrin %s\n", KESTRIN_VERSION);
      return 0;
    case kestrin::CommandLine::Action::Usage:
      std::fprintf(stderr, "kestrin: %s\n", command.problem.c_str());
      std::fputs(kUsage, stderr);
      return 2;
    case kestrin::CommandLine::Action::Run:
      break;
  }
  // The run works in its folder by relative names, as if started there.
  if (!command.folder.empty() && ::chdir(command.folder.c_str()) != 0) {
    std::fprintf(stderr, "kestrin: cannot enter the folder %s: %s\n", command.folder.c_str(), std::strerror(errno));
    return 2;
  }

  std::unique_ptr<kestrin::Console> console;
  if (::isatty(0)) console = kestrin::open_terminal();
  if (!console) console = std::make_unique<kestrin::PlainConsole>();

  int status = 0;
  std::string report;
  std::string summary;
  try {
    kestrin::ErrorReport errors(*console);
    kestrin::Run run(".", *console, errors);
    // Every change of the run's tables goes to the file at once: a run that
    // is killed leaves each field value and mark it had set on disk.
    try {
      kestrin::kestrin(run);
      if (!command.quiet) {
        kestrin::look_into_warnings(run.summary, run.dir);
        summary = kestrin::summary_text(run.summary);
      }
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
  // Names from the data reach a terminal with their control bytes shown.
  const bool terminal = kestrin::is_terminal(2);
  if (!report.empty()) write_all(2, terminal ? kestrin::shown_on_terminal(report) : report);
  if (!summary.empty()) write_all(2, terminal ? kestrin::shown_on_terminal(summary) : summary);  // after the terminal is given back
  return status;
}
