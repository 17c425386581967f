// The plain console, used when standard input is not a terminal, so that a
// run can be scripted (`printf '\r\r' | kestrin`).
//
// Keys are read as bytes: CR or LF is Enter (a CR LF pair is one Enter); a
// lone ESC (followed by the end of input or by a byte other than '[' or 'O')
// is Esc; TAB is Tab; 0x7F and 0x08 are Backspace; 0x17, 0x14, 0x19, 0x15
// are Ctrl+W, Ctrl+T, Ctrl+Y, Ctrl+U; ANSI sequences give the other keys
// (ESC [ A/B/C/D arrows, ESC [ H/F and ESC O H/F Home/End, ESC [ 2~ Ins,
// ESC [ 3~ Del, ESC [ 5~/6~ Page Up/Down, ESC [ Z Shift+Tab, ESC [ 1;5D/1;5C
// Ctrl+Left/Right, ESC [ 1;5H Ctrl+Home); other control bytes and unknown
// sequences are keys without meaning; every other byte is a character.
// After the last byte read_key returns EndOfInput.
//
// Echoed output lines go to the output stream, exactly their text and "\n"
// (when that stream is a terminal, with its control bytes shown as visible
// escapes, run/terminal_text.h; so are the message lines on a terminal).
// Writing at a position and clearing show nothing. The message box writes
// its message lines and a line of choices (the highlighted one in brackets)
// to the error stream, and the choices line again whenever the highlight
// moves.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "run/console.h"

namespace kestrin {

class PlainConsole : public Console {
 public:
  // Keys from the file descriptor `in`; the streams are not owned.
  explicit PlainConsole(int in = 0, std::FILE* out = stdout, std::FILE* err = stderr);
  ~PlainConsole() override;

  int rows() const override { return 25; }
  int cols() const override { return 80; }
  void clear() override {}
  void write_at(int, int, std::string_view, Attr = Attr::Normal) override {}
  void move_cursor(int, int) override {}
  Key read_key() override;
  void restore() override;
  void echo_line(std::string_view text) override;

 protected:
  void draw_box(const std::vector<std::string>& lines, const std::vector<std::string>& choices,
                int highlighted) override;
  void remove_box() override { box_shown_ = false; }
  // Writes out what the output and error streams hold.
  void flush();

 private:
  // The next byte without taking it; -1 at the end of input. With `briefly`,
  // waits only a moment for a byte that has not arrived yet (-2 when none came).
  int peek(bool briefly = false);
  int take();
  bool fill(int timeout_ms);
  Key decode_csi();

  int in_;
  std::FILE* out_;
  std::FILE* err_;
  bool out_is_terminal_;
  bool err_is_terminal_;
  std::vector<unsigned char> buf_;
  std::size_t next_ = 0;
  bool eof_ = false;
  bool box_shown_ = false;
};

}  // namespace kestrin
