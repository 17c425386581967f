// The text console: rows and columns counted from 0 at the top left.
//
// Three implementations: the terminal (ncurses), the plain console used when
// standard input is not a terminal (keys read as bytes from stdin, echoed
// lines to stdout), and an in-memory screen for tests. Form editing and the
// message box are written once, over these primitives (form.h, message_box.h).
//
// Texts that would run past the right edge are cut there.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "tables/error.h"
#include "text/output.h"

namespace kestrin {

enum class KeyCode {
  Char,  // a printable character in Key::ch
  Enter, Esc, Tab, ShiftTab,
  Up, Down, Left, Right,
  Home, End, CtrlHome, CtrlLeft, CtrlRight,
  PageUp, PageDown,
  CtrlW, CtrlT, CtrlY, CtrlU, CtrlBackspace,
  Backspace, Del, Ins,
  EndOfInput,  // no more keys will come (plain console at the end of stdin)
  Other,       // a key with no meaning here
};

struct Key {
  KeyCode code = KeyCode::Other;
  unsigned char ch = 0;  // for KeyCode::Char
};

enum class Attr {
  Normal,     // the standard colour, white on black
  Field,      // entry fields, black on white
  Box,        // message box, bright white on red
  BoxChoice,  // highlighted choice, bright white on blue
};

class Console : public EchoTarget, public ChoiceSource {
 public:
  virtual int rows() const = 0;
  virtual int cols() const = 0;
  // Blank every cell; cursor to (0, 0).
  virtual void clear() = 0;
  // Write text at (row, col); the cursor ends one past the last character.
  virtual void write_at(int row, int col, std::string_view text, Attr attr = Attr::Normal) = 0;
  virtual void move_cursor(int row, int col) = 0;
  // Waits for the next key.
  virtual Key read_key() = 0;
  // Give the terminal back as it was found (idempotent).
  virtual void restore() = 0;
  // The run-time error report's message box (ChoiceSource): shown in the
  // middle of the screen until a choice is made.
  Choice choose(const RuntimeError& error) override;

 protected:
  // Draws the box with its message lines and choices, `highlighted` marked.
  // The default draws with write_at in the middle of the screen.
  virtual void draw_box(const std::vector<std::string>& lines, const std::vector<std::string>& choices,
                        int highlighted);
  // Redraws what the box covered (the terminal console keeps a copy); default: nothing.
  virtual void remove_box() {}
};

}  // namespace kestrin
