// The terminal console, on ncurses: the whole screen of the terminal on
// standard input (drawn through standard output, or through the controlling
// terminal when standard output is not one), in the standard colour white on
// black.
//
// Keys are read one at a time (Esc is told from the start of a key sequence
// within 25 ms). The message box is drawn over the screen and what it
// covered is put back afterwards. Bytes outside the printable ASCII range
// are shown as "?" (cells hold one byte each; the screen's encoding is not
// known).
//
// The terminal is given back as it was found by restore(), by the
// destructor, at exit() and on std::terminate. Ctrl+C ends the program at
// once with the terminal restored and exit status 130.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "run/console.h"

namespace kestrin {

class TerminalConsole : public Console {
 public:
  // Takes over the terminal; nullptr when it cannot be set up (or another
  // terminal console is active).
  static std::unique_ptr<TerminalConsole> open();
  ~TerminalConsole() override;
  TerminalConsole(const TerminalConsole&) = delete;
  TerminalConsole& operator=(const TerminalConsole&) = delete;

  int rows() const override { return rows_; }
  int cols() const override { return cols_; }
  void clear() override;
  void write_at(int row, int col, std::string_view text, Attr attr = Attr::Normal) override;
  void move_cursor(int row, int col) override;
  Key read_key() override;
  void restore() override;
  void echo_line(std::string_view text) override;

 protected:
  void draw_box(const std::vector<std::string>& lines, const std::vector<std::string>& choices,
                int highlighted) override;
  void remove_box() override;

 private:
  struct Curses;  // the ncurses screen and what the console keeps of it
  explicit TerminalConsole(std::unique_ptr<Curses> curses);
  void place_cursor();

  std::unique_ptr<Curses> curses_;
  int rows_ = 0, cols_ = 0;
  int cursor_row_ = 0, cursor_col_ = 0;
};

}  // namespace kestrin
