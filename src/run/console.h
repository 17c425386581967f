// The text console: rows and columns counted from 0 at the top left.
//
// Three implementations: the terminal (ncurses, terminal_console.h), the
// line console for a terminal that cannot place its cursor (line_console.h;
// terminal_type.h chooses between them), and the plain console used when
// standard input is not a terminal (keys read as bytes from stdin, echoed
// lines to stdout, plain_console.h); the tests have an in-memory screen of
// their own (tests/doubles/memory_console.h). Form editing (form.h) and the
// message box (Console::choose) are written once, over these primitives.
//
// Every console keeps a cursor. Texts that would run past the right edge are
// cut there; the cursor may then rest one past the last column.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "text/output.h"

namespace kestrin {

enum class KeyCode {
  Char,  // a printable character (codes 32 to 255) in Key::ch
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

  bool operator==(const Key&) const = default;
};

inline Key key(KeyCode code) { return Key{code, 0}; }
inline Key char_key(unsigned char c) { return Key{KeyCode::Char, c}; }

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
  // middle of the screen until a choice is made. Left arrow and Shift+Tab
  // move to the previous choice, Right arrow and Tab to the next (both wrap
  // around); Enter or the space bar takes the highlighted one, a choice's
  // first letter (either case) takes that choice; Esc closes the box and
  // shows it again. At the end of input the box takes "Quit".
  Choice choose(const RuntimeError& error) override;

 protected:
  // Draws the box with its message lines and choices, `highlighted` marked.
  // The default draws with write_at in the middle of the screen: a red box
  // with one blank row and two blank columns around its text, each message
  // line centred, then a blank row and the choices, each " Name ", two
  // columns apart, centred.
  virtual void draw_box(const std::vector<std::string>& lines, const std::vector<std::string>& choices,
                        int highlighted);
  // Redraws what the box covered (the terminal console keeps a copy); default: nothing.
  virtual void remove_box() {}
};

// The message lines of the box for `error`: the message and, when an OS code
// was reported, the "(DOS Error n)" line; each cut into pieces no wider than
// `width` (at a blank where there is one).
std::vector<std::string> box_lines(const RuntimeError& error, int width);

}  // namespace kestrin
