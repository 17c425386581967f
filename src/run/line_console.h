// The line console, for a terminal that cannot place its cursor (TERM=dumb,
// a hard-copy or generic type): the screens' texts shown line by line.
//
// What is written at positions goes into a screen of 25 x 80 cells; before a
// key is read, every row changed since the last key, unless it is blank, is
// printed as a line without its trailing blanks, top to bottom (so each key
// typed into a field prints that field's row again). Echoed lines are
// printed as they come, as on the plain console, and the message box too
// (its lines and choices on standard error). Everything goes to standard
// output, or to the controlling terminal when standard output is not one.
//
// Keys come from the terminal on standard input through the key reader
// (key_reader.h), the terminal set to hand over each key at once without
// showing it. Ctrl+Z, fg and the ending signals are answered as on the
// terminal console (terminal_watch.h): after fg the screen's rows are
// printed again. restore() gives the terminal its modes back.
#pragma once

#include <termios.h>

#include <memory>
#include <mutex>
#include <vector>

#include "run/key_reader.h"
#include "run/plain_console.h"
#include "run/screen_grid.h"
#include "run/terminal_watch.h"

namespace kestrin {

class LineConsole : public PlainConsole, private TerminalHost {
 public:
  // nullptr when the terminal's modes cannot be set.
  static std::unique_ptr<LineConsole> open();
  ~LineConsole() override;
  LineConsole(const LineConsole&) = delete;
  LineConsole& operator=(const LineConsole&) = delete;

  void clear() override;
  void write_at(int row, int col, std::string_view text, Attr attr = Attr::Normal) override;
  Key read_key() override;
  void restore() override;
  void echo_line(std::string_view text) override;

 private:
  LineConsole(std::FILE* out, std::FILE* tty, const termios& found);

  std::recursive_timed_mutex& lock() override { return mutex_; }
  void leave() override;
  void resume(bool left) override;
  void resized() override {}
  void leave_now() override;

  void print_changed();

  std::recursive_timed_mutex mutex_;
  std::FILE* tty_;  // opened for the screen when stdout is not a terminal
  termios found_, keys_mode_;
  bool active_ = true;
  ScreenGrid grid_;
  std::vector<char> changed_;
  int cursor_row_ = 0;
  KeyReader keys_;
  TerminalWatch watch_;
};

}  // namespace kestrin
