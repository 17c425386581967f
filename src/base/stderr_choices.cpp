/*
 * Answers runtime errors without asking anyone, leaving one line on stderr for each.
 */
#include "base/stderr_choices.h"

#include <cstdio>

namespace kestrin {

Choice StderrChoices::choose(const RuntimeError& error) {
  std::string line = program_ + ": " + error.message();
  // Zero means no system error, so nothing is appended.
  if (error.os_code != 0) line += " " + error.os_line();
  std::fprintf(stderr, "%s\n", line.c_str());
  return error.can_default ? Choice::Default : Choice::Quit;
}

}  // namespace kestrin
