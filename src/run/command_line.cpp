/*
 * Turns argv into a CommandLine in one pass from left to right; help, version or a usage error
 * returns at once, so the first of them wins over whatever follows.
 */
#include "run/command_line.h"

#include <string_view>

namespace kestrin {

CommandLine parse_command_line(int argc, const char* const* argv) {
  CommandLine c;
  bool options = true;
  bool folder_given = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view a = argv[i];
    if (options && a == "--") {
      options = false;
    } else if (options && (a == "--help" || a == "-h")) {
      c.action = CommandLine::Action::Help;
      return c;
    } else if (options && a == "--version") {
      c.action = CommandLine::Action::Version;
      return c;
    } else if (options && (a == "--quiet" || a == "-q")) {
      c.quiet = true;
    } else if (options && a.size() > 1 && a[0] == '-') {
      // A lone "-" does not come here: it is taken as a folder name.
      c.action = CommandLine::Action::Usage;
      c.problem = "unknown option " + std::string(a);
      return c;
    } else if (folder_given) {
      c.action = CommandLine::Action::Usage;
      c.problem = "one folder only, not also " + std::string(a);
      return c;
    } else {
      c.folder = a;
      folder_given = true;
    }
  }
  // folder_given tells an empty argument from none at all; an empty folder would otherwise mean
  // the current one.
  if (folder_given && c.folder.empty()) {
    c.action = CommandLine::Action::Usage;
    c.problem = "an empty folder name";
  }
  return c;
}

}  // namespace kestrin
