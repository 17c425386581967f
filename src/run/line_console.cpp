/*
 * Shows positioned text on a terminal as plain lines. Writes land in grid_ and mark their row in
 * changed_; read_key() prints the marked rows and only then waits for a key. The mutex guards the
 * grid, the marks and active_, which turns false once restore() has given the modes back.
 */
#include "run/line_console.h"

#include <signal.h>
#include <unistd.h>

#include <algorithm>

namespace kestrin {

std::unique_ptr<LineConsole> LineConsole::open() {
  termios found;
  if (::tcgetattr(STDIN_FILENO, &found) != 0) return nullptr;
  std::FILE* out = stdout;
  std::FILE* tty = nullptr;
  if (!::isatty(STDOUT_FILENO)) {
    tty = std::fopen("/dev/tty", "w");
    if (tty == nullptr) return nullptr;
    out = tty;
  }
  // The console exists before the modes are changed, so when that fails its destructor puts back
  // the modes found and closes the tty. The watch starts last, on a terminal already set up.
  std::unique_ptr<LineConsole> con(new LineConsole(out, tty, found));
  if (::tcsetattr(STDIN_FILENO, TCSADRAIN, &con->keys_mode_) != 0) return nullptr;
  TerminalHost* host = con.get();
  con->keys_.on_interrupt([host] { TerminalWatch::end_by(SIGINT, host); });
  con->watch_.start(*host);
  return con;
}

LineConsole::LineConsole(std::FILE* out, std::FILE* tty, const termios& found)
    : PlainConsole(STDIN_FILENO, out, stderr),
      tty_(tty),
      found_(found),
      keys_mode_(found),
      grid_(25, 80),
      changed_(25, 0),
      keys_(STDIN_FILENO) {
  // Without ICANON and with VMIN 1 and VTIME 0, a read returns as soon as one byte is there.
  keys_mode_.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
  keys_mode_.c_cc[VMIN] = 1;
  keys_mode_.c_cc[VTIME] = 0;
}

LineConsole::~LineConsole() {
  restore();
  if (tty_ != nullptr) std::fclose(tty_);
}

void LineConsole::restore() {
  {
    // The lock covers only this block, so stop() is called with the mutex free. A second call
    // returns at active_.
    std::lock_guard<std::recursive_timed_mutex> held(mutex_);
    if (!active_) return;
    active_ = false;
    flush();
    ::tcsetattr(STDIN_FILENO, TCSADRAIN, &found_);
  }
  watch_.stop();
}

void LineConsole::clear() {
  std::lock_guard<std::recursive_timed_mutex> held(mutex_);
  grid_.clear();
  std::fill(changed_.begin(), changed_.end(), 0);
  cursor_row_ = 0;
}

void LineConsole::write_at(int row, int col, std::string_view text, Attr attr) {
  std::lock_guard<std::recursive_timed_mutex> held(mutex_);
  grid_.write(row, col, text, attr);
  if (row >= 0 && row < grid_.rows()) changed_[static_cast<std::size_t>(row)] = 1;
  cursor_row_ = row;
}

void LineConsole::echo_line(std::string_view text) {
  std::lock_guard<std::recursive_timed_mutex> held(mutex_);
  PlainConsole::echo_line(text);
  if (cursor_row_ < grid_.rows() - 1) {
    ++cursor_row_;
  } else {
    // The marks move up together with the rows, so a row still to be printed keeps its mark.
    grid_.scroll_up();
    changed_.erase(changed_.begin());
    changed_.push_back(0);
    cursor_row_ = grid_.rows() - 1;
  }
  grid_.write(cursor_row_, 0, text, Attr::Normal);  // printed already
  if (cursor_row_ >= 0) changed_[static_cast<std::size_t>(cursor_row_)] = 0;
}

void LineConsole::print_changed() {
  for (int r = 0; r < grid_.rows(); ++r) {
    if (changed_[static_cast<std::size_t>(r)] == 0) continue;
    changed_[static_cast<std::size_t>(r)] = 0;
    std::string text = grid_.row_text(r);
    // The base version is called by name, since this class's own echo_line would write the text
    // into the grid again and move the cursor row.
    if (!text.empty()) PlainConsole::echo_line(text);
  }
}

Key LineConsole::read_key() {
  {
    // The lock ends before the wait for a key, which may last indefinitely and would otherwise
    // block whoever needs the mutex.
    std::lock_guard<std::recursive_timed_mutex> held(mutex_);
    if (!active_) return key(KeyCode::EndOfInput);
    print_changed();
    flush();
  }
  return keys_.read();
}

void LineConsole::leave() {
  if (!active_) return;
  flush();
  ::tcsetattr(STDIN_FILENO, TCSADRAIN, &found_);
}

// TCSANOW switches the modes without waiting for pending output, unlike leave(), and nothing is
// flushed.
void LineConsole::leave_now() { ::tcsetattr(STDIN_FILENO, TCSANOW, &found_); }

void LineConsole::resume(bool) {
  if (!active_) return;
  ::tcsetattr(STDIN_FILENO, TCSADRAIN, &keys_mode_);
  // Marks all rows, as the earlier output may no longer be in view; print_changed() skips the
  // blank ones.
  std::fill(changed_.begin(), changed_.end(), 1);
  print_changed();
  flush();
}

}  // namespace kestrin
