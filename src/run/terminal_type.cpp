/*
 * Chooses and opens the console for the terminal named by TERM. The type is first put to the
 * terminal database; when it is not found there, a second type is tried in its place. A note about
 * a replacement or a fallback is written before a console is opened, and the line console is the
 * last resort, also when the terminal console does not open.
 */
#include "run/terminal_type.h"

#include <unistd.h>

#include <cstdlib>
#include <string>

#include "run/line_console.h"
#include "run/terminal_console.h"

// Last: term.h defines the capabilities' names (lines, columns...) as macros.
#include <curses.h>
#include <term.h>

namespace kestrin {

namespace {

constexpr const char* kFallback = "xterm";

enum class Kind { Usable, Unknown, NoCursor };

// What the terminal database says of `type`.
Kind kind_of(const char* type) {
  int found = 0;
  const int fd = ::isatty(STDOUT_FILENO) ? STDOUT_FILENO : STDIN_FILENO;
  // Given &found, setupterm reports a failure through its result; with null it would print a
  // message and exit.
  if (::setupterm(type, fd, &found) != OK || found != 1) return Kind::Unknown;
  const char* cup = ::tigetstr("cup");
  // tigetstr answers null for an absent capability and -1 as a pointer for a name that is no
  // string capability, so *cup is read last.
  const bool placed = cup != nullptr && cup != reinterpret_cast<const char*>(-1) && *cup != '\0';
  const bool plain = ::tigetflag("hc") > 0 || ::tigetflag("gn") > 0;
  ::del_curterm(cur_term);
  return placed && !plain ? Kind::Usable : Kind::NoCursor;
}

// The type as it may be shown: printable ASCII, anything else as "?".
std::string shown(const std::string& type) {
  std::string s = type;
  for (char& c : s)
    if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) > 0x7E) c = '?';
  return s;
}

}  // namespace

std::unique_ptr<Console> open_terminal(std::FILE* notes) {
  const char* env = std::getenv("TERM");
  const std::string type = env != nullptr ? env : "";
  std::string note;
  const char* use = type.c_str();
  bool line_by_line = false;
  const Kind kind = type.empty() ? Kind::Unknown : kind_of(use);
  if (kind == Kind::Unknown) {
    if (type.empty()) {
      note = std::string("kestrin: no terminal type (TERM is ") + (env == nullptr ? "not set)" : "empty)");
    } else {
      note = "kestrin: unknown terminal type \"" + shown(type) + "\"";
    }
    // When TERM is itself "xterm" and unknown, this second probe fails too and the line console is
    // used.
    if (kind_of(kFallback) == Kind::Usable) {
      use = kFallback;
      note += std::string("; using \"") + kFallback + "\"";
    } else {
      line_by_line = true;
      note += "; showing the screens line by line";
    }
  } else if (kind == Kind::NoCursor) {
    line_by_line = true;
    note = "kestrin: terminal type \"" + shown(type) + "\" cannot place the cursor; showing the screens line by line";
  }
  if (!note.empty()) {
    std::fputs((note + "\n").c_str(), notes);
    std::fflush(notes);
  }
  if (!line_by_line) {
    if (std::unique_ptr<TerminalConsole> con = TerminalConsole::open(use)) return con;
  }
  return LineConsole::open();
}

}  // namespace kestrin
