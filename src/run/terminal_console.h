// The terminal console, on ncurses: the whole screen of the terminal on
// standard input (drawn through standard output, or through the controlling
// terminal when standard output is not one), in the standard colour white on
// black.
//
// The console keeps its screen's cells itself (screen_grid.h) and draws from
// them: at once for writing at a position, moving the cursor and the message
// box; while lines are echoed or the screen is cleared, at most every 40 ms
// (the drawing that waits is shown when it is due, by the watch's thread, and
// always before a key is read), so that a run that scrolls many lines costs
// the terminal a few screens a second, and the screen ends as drawn.
//
// The screen is as big as the window, at least 80 x 25. When the window's
// size changes, the screen is drawn again at the same rows and columns (the
// message box again in the middle); scrolled output keeps its newest lines
// when the window gets shorter. While the window is smaller than 80 x 25 it
// shows one line, "kestrin needs 80x25; the window is 40x12", and keys other
// than Esc are not taken; once it is big enough the screen is back.
//
// Keys are read by the key reader (key_reader.h) with the terminal's own key
// sequences; the keypad is put in its transmit mode. Bytes outside the
// printable ASCII range are shown as "?" (cells hold one byte each; the
// screen's encoding is not known).
//
// The terminal is given back as it was found by restore(), by the
// destructor, at exit() and on std::terminate; Ctrl+Z, fg, the window's size
// and the ending signals are answered as terminal_watch.h says (the process
// ends by the signal itself: Ctrl+C gives the status 130).
#pragma once

#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "run/console.h"
#include "run/key_reader.h"
#include "run/screen_grid.h"
#include "run/terminal_watch.h"

namespace kestrin {

class TerminalConsole : public Console, private TerminalHost {
 public:
  // Takes over the terminal as one of `type` (the TERM variable's when
  // null); nullptr when it cannot be set up (or another terminal console is
  // active).
  static std::unique_ptr<TerminalConsole> open(const char* type = nullptr);
  ~TerminalConsole() override;
  TerminalConsole(const TerminalConsole&) = delete;
  TerminalConsole& operator=(const TerminalConsole&) = delete;

  static constexpr int kMinRows = 25, kMinCols = 80;
  static constexpr std::chrono::milliseconds kPace{40};

  int rows() const override;
  int cols() const override;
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
  struct Curses;  // the ncurses screen and how the attributes are drawn
  struct Box {    // the message box on the screen
    ScreenGrid under;
    int row, col;    // the cursor before it
    bool scrolling;  // and whether echoed lines were scrolling
    std::vector<std::string> lines, choices;
    int highlighted;
  };
  TerminalConsole(std::unique_ptr<Curses> curses, int rows, int cols, std::vector<KeySequence> keys);

  // TerminalHost, called by the watch with the lock held.
  std::recursive_timed_mutex& lock() override { return mutex_; }
  void leave() override;
  void resume(bool left) override;
  void resized() override;
  int pace() override;
  void leave_now() override;

  void put(int row, int col, std::string_view text, Attr attr);
  void draw_now();   // every row marked is drawn, the cursor placed, the terminal updated
  void draw_soon();  // the same, or later when the last drawing is too recent
  void draw_too_small();

  mutable std::recursive_timed_mutex mutex_;
  std::unique_ptr<Curses> curses_;
  bool active_ = true;
  ScreenGrid grid_;
  std::vector<char> changed_;  // by row: to be drawn
  int cursor_row_ = 0, cursor_col_ = 0;
  bool scrolling_ = false;  // the last thing drawn was an echoed line
  std::optional<Box> box_;
  int window_rows_, window_cols_;
  bool too_small_ = false;
  bool waiting_ = false;  // drawing held back
  std::chrono::steady_clock::time_point drawn_at_{};
  KeyReader keys_;
  TerminalWatch watch_;
};

}  // namespace kestrin
