// kestrin's command line: `kestrin [--quiet] [FOLDER]`, or --help, --version.
//
// Options may stand before or after the folder; "--" ends the options, so a
// folder whose name begins with "-" can be given after it. A second folder,
// or an option not listed here, is a usage error (main prints the usage on
// standard error and exits with status 2, before it touches any file).
#pragma once

#include <string>

namespace kestrin {

struct CommandLine {
  enum class Action { Run, Help, Version, Usage };
  Action action = Action::Run;
  std::string folder;   // empty: the current folder
  bool quiet = false;   // no summary on standard error after the run
  std::string problem;  // for Action::Usage: what was wrong ("unknown option --x")
};

CommandLine parse_command_line(int argc, const char* const* argv);

}  // namespace kestrin
