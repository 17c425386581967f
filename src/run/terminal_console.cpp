/*
 * Keeps the screen as cells in a grid and brings the changed rows to the terminal through ncurses.
 * The console's calls take the mutex, change cells and cursor, mark rows in changed_, and draw at
 * once or leave the drawing to the watch, which works on the same state under the same lock. open
 * sets up ncurses, fills the process-wide reset data and only then starts the watch; restore ends
 * both, and further calls of it do nothing. A message box keeps a copy of the grid beneath it,
 * from which remove_box and resized bring the screen back.
 */
#include "run/terminal_console.h"

#define NCURSES_NOMACROS
#include <curses.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>

namespace kestrin {

namespace {

// Process-wide: exit(), std::terminate and the last-resort restore reach the
// terminal only through these. At most one terminal console is active.
TerminalConsole* g_active = nullptr;
// Bytes that give the screen back (attributes off, cursor to the last row,
// cursor shown, keypad off, the shell's screen back) and the terminal modes
// found at the start: all that leave_now may use.
char g_reset[512];
std::size_t g_reset_len = 0;
// Where open draws: standard output, or the terminal it opened instead. The window's size is asked
// here too.
int g_screen_fd = STDOUT_FILENO;
// Holds modes only while g_have_modes is true.
termios g_modes;
bool g_have_modes = false;
std::terminate_handler g_old_terminate = nullptr;
bool g_hooks_installed = false;

// The signals whose actions ncurses replaces when a screen is set up; the
// console's watch answers them instead.
constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGTSTP, SIGWINCH, SIGCONT};

void restore_active() {
  if (g_active != nullptr) g_active->restore();
}

// The terminal is given back first, so that anything the earlier handler prints appears on the
// ordinary screen. The abort serves when there is no such handler or it returns, as a terminate
// handler must not return.
void on_terminate() {
  restore_active();
  if (g_old_terminate != nullptr) g_old_terminate();
  std::abort();
}

// tigetstr answers null for a capability the terminal lacks and (char*)-1 for a name that is no
// string capability; both are ruled out before the first character is looked at.
bool usable(const char* s) { return s != nullptr && s != reinterpret_cast<const char*>(-1) && *s != '\0'; }

void add_reset(const char* s) {
  if (!usable(s)) return;
  std::size_t n = std::strlen(s);
  // A sequence that does not fit is left out whole, since a cut one would garble the bytes after
  // it.
  if (g_reset_len + n > sizeof g_reset) return;
  std::memcpy(g_reset + g_reset_len, s, n);
  g_reset_len += n;
}

// Needs the screen set up by newterm, because tigetstr reads the current terminal's description.
// The bytes are made ready here so that leave_now has only to write them.
void prepare_reset(int rows) {
  g_reset_len = 0;
  add_reset(::tigetstr("sgr0"));
  const char* cup = ::tigetstr("cup");
  // cup takes row and column counted from 0: a window of 25 rows gives 24, 0.
  if (usable(cup)) add_reset(::tiparm(cup, rows - 1, 0));
  add_reset("\r\n");
  add_reset(::tigetstr("cnorm"));
  add_reset(::tigetstr("rmkx"));
  add_reset(::tigetstr("rmcup"));
}

// The terminal's own sequences of the keys the console knows, from its
// description (extended names for the Ctrl+ keys).
std::vector<KeySequence> terminal_keys() {
  static const struct {
    const char* cap;
    KeyCode code;
  } caps[] = {
      {"kcuu1", KeyCode::Up},      {"kcud1", KeyCode::Down},     {"kcub1", KeyCode::Left},
      {"kcuf1", KeyCode::Right},   {"khome", KeyCode::Home},     {"kend", KeyCode::End},
      {"kich1", KeyCode::Ins},     {"kdch1", KeyCode::Del},      {"kpp", KeyCode::PageUp},
      {"knp", KeyCode::PageDown},  {"kcbt", KeyCode::ShiftTab},  {"kent", KeyCode::Enter},
      {"kbs", KeyCode::Backspace}, {"kHOM5", KeyCode::CtrlHome}, {"kLFT5", KeyCode::CtrlLeft},
      {"kRIT5", KeyCode::CtrlRight},
  };
  std::vector<KeySequence> keys;
  for (const auto& c : caps) {
    const char* s = ::tigetstr(c.cap);
    if (usable(s)) keys.push_back({s, c.code});
  }
  return keys;
}

}  // namespace

// The ncurses side of the console. The value of an Attr is the index into attrs and pairs, so both
// must keep the order of that enum and have an entry for each of its values.
struct TerminalConsole::Curses {
  SCREEN* screen = nullptr;
  std::FILE* tty = nullptr;  // the terminal opened for the screen when stdout is not one
  attr_t attrs[4] = {A_NORMAL, A_REVERSE, A_REVERSE | A_BOLD, A_BOLD};  // by Attr, without colours
  short pairs[4] = {0, 0, 0, 0};
  std::vector<chtype> line;  // a row as drawn

  chtype cell(const ScreenGrid::Cell& c) const {
    unsigned char u = static_cast<unsigned char>(c.ch);
    // The row is later put in by waddchnstr, which does not expand control characters, so they
    // must be replaced here.
    if (u < 0x20 || u > 0x7E) u = '?';
    int i = static_cast<int>(c.attr);
    return static_cast<chtype>(u) | attrs[i] | static_cast<chtype>(COLOR_PAIR(pairs[i]));
  }
};

std::unique_ptr<TerminalConsole> TerminalConsole::open(const char* type) {
  // g_active and the reset data have room for one console.
  if (g_active != nullptr) return nullptr;
  termios modes;
  // Taken before newterm and cbreak change the modes, as leave_now must set back those found at
  // the start.
  bool have_modes = ::tcgetattr(STDIN_FILENO, &modes) == 0;
  std::FILE* out = stdout;
  std::FILE* tty = nullptr;
  if (!::isatty(STDOUT_FILENO)) {
    tty = std::fopen("/dev/tty", "w");
    if (tty == nullptr) return nullptr;
    out = tty;
  }
  // ncurses sets actions of its own for some of these signals; they are put
  // back as they were, for the watch to answer.
  struct sigaction before[std::size(kSignals)];
  for (std::size_t i = 0; i < std::size(kSignals); ++i) ::sigaction(kSignals[i], nullptr, &before[i]);
  SCREEN* screen = ::newterm(type, out, stdin);
  for (std::size_t i = 0; i < std::size(kSignals); ++i) ::sigaction(kSignals[i], &before[i], nullptr);
  if (screen == nullptr) {
    if (tty != nullptr) std::fclose(tty);
    return nullptr;
  }
  ::set_term(screen);

  auto c = std::make_unique<Curses>();
  c->screen = screen;
  c->tty = tty;
  ::cbreak();  // keeps Ctrl+C, Ctrl+Z and Ctrl+\ signals
  ::noecho();
  ::nonl();
  ::intrflush(stdscr, FALSE);
  ::keypad(stdscr, TRUE);
  ::idlok(stdscr, TRUE);
  ::scrollok(stdscr, FALSE);
  ::typeahead(-1);  // a drawing is never cut short by keys waiting to be read
  if (::has_colors()) {
    ::start_color();
    // With 16 colours, number 15 is bright white itself; with fewer, bold is what may brighten the
    // ordinary white.
    short bright = ::COLORS >= 16 ? 15 : COLOR_WHITE;
    attr_t bold = ::COLORS >= 16 ? A_NORMAL : A_BOLD;
    ::init_pair(1, COLOR_WHITE, COLOR_BLACK);
    ::init_pair(2, COLOR_BLACK, COLOR_WHITE);
    ::init_pair(3, bright, COLOR_RED);
    ::init_pair(4, bright, COLOR_BLUE);
    // Pair 0 is the terminal's default and not for init_pair to set, so the Attr of value i uses
    // pair i + 1.
    for (short i = 0; i < 4; ++i) c->pairs[i] = static_cast<short>(i + 1);
    c->attrs[0] = A_NORMAL;
    // Reverse is dropped with colours: it would swap pair 2 back to white on black.
    c->attrs[1] = A_NORMAL;
    c->attrs[2] = bold;
    c->attrs[3] = bold;
    ::wbkgdset(stdscr, static_cast<chtype>(' ') | static_cast<chtype>(COLOR_PAIR(1)));
  }

  // The grid is at least 80 x 25 even when the window is not: a window of 40 x 12 gets a full
  // grid, but shows only the notice.
  const int window_rows = ::LINES, window_cols = ::COLS;
  std::unique_ptr<TerminalConsole> con(new TerminalConsole(
      std::move(c), std::max(window_rows, kMinRows), std::max(window_cols, kMinCols), terminal_keys()));
  con->window_rows_ = window_rows;
  con->window_cols_ = window_cols;
  con->too_small_ = window_rows < kMinRows || window_cols < kMinCols;

  g_screen_fd = ::fileno(out);
  g_have_modes = have_modes;
  if (have_modes) g_modes = modes;
  prepare_reset(window_rows);
  g_active = con.get();
  // Done once in a process: a second set_terminate would return on_terminate as the old handler,
  // and it would then call itself without end.
  if (!g_hooks_installed) {
    g_hooks_installed = true;
    std::atexit(restore_active);
    g_old_terminate = std::set_terminate(on_terminate);
  }
  // The object is on the heap, so this pointer stays good when con is handed to the caller.
  TerminalHost* host = con.get();
  con->keys_.on_interrupt([host] { TerminalWatch::end_by(SIGINT, host); });
  con->watch_.start(*host);
  {
    // The watch has been started, so even the first drawing needs the lock.
    std::lock_guard<std::recursive_timed_mutex> held(con->mutex_);
    if (con->too_small_) {
      con->draw_too_small();
    } else {
      ::clearok(curscr, TRUE);
      con->draw_now();
    }
  }
  return con;
}

TerminalConsole::TerminalConsole(std::unique_ptr<Curses> curses, int rows, int cols, std::vector<KeySequence> keys)
    : curses_(std::move(curses)),
      grid_(rows, cols),
      changed_(static_cast<std::size_t>(rows), 1),
      window_rows_(rows),
      window_cols_(cols),
      keys_(STDIN_FILENO, std::move(keys)) {}

TerminalConsole::~TerminalConsole() {
  // Comes first, because endwin still needs the screen that delscreen frees; the stream is closed
  // last, when ncurses has no more use for it.
  restore();
  ::delscreen(curses_->screen);
  if (curses_->tty != nullptr) std::fclose(curses_->tty);
}

void TerminalConsole::restore() {
  {
    std::lock_guard<std::recursive_timed_mutex> held(mutex_);
    if (!active_) return;
    // Cleared under the lock, so that the destructor, exit and terminate may each call restore
    // while endwin runs once.
    active_ = false;
    ::endwin();
  }
  // Stopped without the lock: the watch takes the same lock for its calls, and holding it here
  // could leave each waiting for the other.
  watch_.stop();
  if (g_active == this) g_active = nullptr;
}

int TerminalConsole::rows() const {
  std::lock_guard<std::recursive_timed_mutex> held(mutex_);
  return grid_.rows();
}

int TerminalConsole::cols() const {
  std::lock_guard<std::recursive_timed_mutex> held(mutex_);
  return grid_.cols();
}

void TerminalConsole::put(int row, int col, std::string_view text, Attr attr) {
  grid_.write(row, col, text, attr);
  // The grid ignores rows outside the screen, and changed_ must not be indexed with them.
  if (row >= 0 && row < grid_.rows()) changed_[static_cast<std::size_t>(row)] = 1;
  cursor_row_ = row;
  // The cursor stops one past the last column: with 80 columns, five characters at column 78 leave
  // it at 80. A start further right, such as 90, stays as it is.
  cursor_col_ = std::min(col + static_cast<int>(text.size()), std::max(grid_.cols(), col));
}

void TerminalConsole::draw_now() {
  // Set before the early return, so that a drawing that cannot be shown is not due again and
  // again. The marks in changed_ stay for a later drawing.
  waiting_ = false;
  drawn_at_ = std::chrono::steady_clock::now();
  if (!active_ || too_small_) return;
  const int rows = grid_.rows(), cols = grid_.cols();
  curses_->line.resize(static_cast<std::size_t>(cols));
  for (int r = 0; r < rows; ++r) {
    if (changed_[static_cast<std::size_t>(r)] == 0) continue;
    changed_[static_cast<std::size_t>(r)] = 0;
    const ScreenGrid::Cell* cells = grid_.row(r);
    for (int c = 0; c < cols; ++c) curses_->line[static_cast<std::size_t>(c)] = curses_->cell(cells[c]);
    ::mvwaddchnstr(stdscr, r, 0, curses_->line.data(), cols);
  }
  ::wmove(stdscr, std::clamp(cursor_row_, 0, rows - 1), std::clamp(cursor_col_, 0, cols - 1));
  ::wrefresh(stdscr);
}

// If the last drawing was at 0 ms, a line at 10 ms waits and wakes the watch, one at 20 ms only
// adds its cells, and one at 45 ms draws them all, unless pace has drawn in between.
void TerminalConsole::draw_soon() {
  if (!active_) return;
  if (std::chrono::steady_clock::now() - drawn_at_ >= kPace) {
    draw_now();
  } else if (!waiting_) {
    waiting_ = true;
    watch_.wake();
  }
}

int TerminalConsole::pace() {
  if (!waiting_) return -1;
  auto left = kPace - (std::chrono::steady_clock::now() - drawn_at_);
  if (left <= std::chrono::steady_clock::duration::zero()) {
    draw_now();
    return -1;
  }
  // Rounded up: 12.3 ms give 13. Rounding down would give 0 shortly before the time and have pace
  // called again too early.
  return static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(left).count());
}

void TerminalConsole::draw_too_small() {
  const std::string line = "kestrin needs " + std::to_string(kMinCols) + "x" + std::to_string(kMinRows) +
                           "; the window is " + std::to_string(window_cols_) + "x" + std::to_string(window_rows_);
  const int shown = std::min(static_cast<int>(line.size()), std::max(window_cols_, 1));
  ::werase(stdscr);
  ::mvwaddnstr(stdscr, 0, 0, line.c_str(), shown);
  ::wmove(stdscr, 0, std::min(shown, window_cols_ - 1));
  ::clearok(curscr, TRUE);
  ::wrefresh(stdscr);
  // The notice has wiped the screen but not the grid, so all rows must be drawn when the window is
  // big enough again.
  std::fill(changed_.begin(), changed_.end(), 1);
}

void TerminalConsole::clear() {
  std::lock_guard<std::recursive_timed_mutex> held(mutex_);
  if (!active_) return;
  grid_.clear();
  std::fill(changed_.begin(), changed_.end(), 1);
  cursor_row_ = 0;
  cursor_col_ = 0;
  scrolling_ = false;
  draw_soon();
}

void TerminalConsole::write_at(int row, int col, std::string_view text, Attr attr) {
  std::lock_guard<std::recursive_timed_mutex> held(mutex_);
  if (!active_) return;
  put(row, col, text, attr);
  scrolling_ = false;
  draw_now();
}

void TerminalConsole::move_cursor(int row, int col) {
  std::lock_guard<std::recursive_timed_mutex> held(mutex_);
  // Kept as given, even outside the grid; draw_now clamps the position only for the terminal.
  cursor_row_ = row;
  cursor_col_ = col;
  draw_now();
}

void TerminalConsole::echo_line(std::string_view text) {
  std::lock_guard<std::recursive_timed_mutex> held(mutex_);
  if (!active_) return;
  // The line goes below the cursor's row, so after a clear the first one lands in row 1. At the
  // last row the grid scrolls instead.
  if (cursor_row_ < grid_.rows() - 1) {
    ++cursor_row_;
  } else {
    grid_.scroll_up();
    // Scrolling moves the content of all rows, not just the last.
    std::fill(changed_.begin(), changed_.end(), 1);
    cursor_row_ = grid_.rows() - 1;
  }
  put(cursor_row_, 0, text, Attr::Normal);
  scrolling_ = true;
  draw_soon();
}

Key TerminalConsole::read_key() {
  {
    std::lock_guard<std::recursive_timed_mutex> held(mutex_);
    if (!active_) return key(KeyCode::EndOfInput);
    // Shows what draw_soon may have held back before the wait for a key.
    draw_now();
  }
  for (;;) {
    Key k = keys_.read();  // without the lock: the watch draws meanwhile
    std::lock_guard<std::recursive_timed_mutex> held(mutex_);
    // The end of input is let through with Esc, since dropping it could keep this loop going for
    // ever.
    if (too_small_ && k.code != KeyCode::Esc && k.code != KeyCode::EndOfInput) continue;
    return k;
  }
}

void TerminalConsole::draw_box(const std::vector<std::string>& lines, const std::vector<std::string>& choices,
                               int highlighted) {
  std::lock_guard<std::recursive_timed_mutex> held(mutex_);
  if (!active_) return;
  // Saved by the first call only: a later one, such as for a moved highlight, would save the box
  // itself as the screen beneath.
  if (!box_) box_ = Box{grid_, cursor_row_, cursor_col_, scrolling_, {}, {}, 0};
  box_->lines = lines;
  box_->choices = choices;
  box_->highlighted = highlighted;
  Console::draw_box(lines, choices, highlighted);
}

void TerminalConsole::remove_box() {
  std::lock_guard<std::recursive_timed_mutex> held(mutex_);
  if (!box_) return;
  grid_ = std::move(box_->under);
  cursor_row_ = box_->row;
  cursor_col_ = box_->col;
  // write_at clears this flag, so the value from before the box is put back.
  scrolling_ = box_->scrolling;
  box_.reset();
  std::fill(changed_.begin(), changed_.end(), 1);
  draw_now();
}

void TerminalConsole::leave() {
  if (!active_ || ::isendwin()) return;
  ::endwin();
}

// Uses neither ncurses nor the mutex, only write and tcsetattr on data prepared by open; both may
// be called in a signal handler.
void TerminalConsole::leave_now() {
  if (g_reset_len > 0) {
    ssize_t ignored = ::write(g_screen_fd, g_reset, g_reset_len);
    (void)ignored;
  }
  if (g_have_modes) ::tcsetattr(STDIN_FILENO, TCSANOW, &g_modes);
}

void TerminalConsole::resume(bool left) {
  if (!active_) return;
  if (!left) {  // stopped by another hand: the terminal's modes and screen may have been changed
    ::reset_prog_mode();
    // Without an endwin ncurses takes itself to be still on its own screen and would not send this
    // at the next update.
    const char* smcup = ::tigetstr("smcup");
    if (usable(smcup)) ::putp(smcup);
  }
  ::keypad(stdscr, TRUE);  // endwin left the keypad's transmit mode; set again before any drawing
  resized();               // after endwin, the first update takes the terminal again
}

void TerminalConsole::resized() {
  if (!active_) return;
  winsize ws{};
  // When the size cannot be had, or is given as 0, the last known one stays.
  if (::ioctl(g_screen_fd, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0) {
    window_rows_ = ws.ws_row;
    window_cols_ = ws.ws_col;
  }
  ::resize_term(window_rows_, window_cols_);
  too_small_ = window_rows_ < kMinRows || window_cols_ < kMinCols;
  // The grid keeps its old size meanwhile, so a window made tiny for a moment loses no cells.
  if (too_small_) {
    draw_too_small();
    return;
  }
  if (window_rows_ != grid_.rows() || window_cols_ != grid_.cols()) {
    std::optional<Box> box = std::move(box_);
    // Moving from an optional does not empty it, so it is reset by hand.
    box_.reset();
    if (box) {
      grid_ = std::move(box->under);
      cursor_row_ = box->row;
      cursor_col_ = box->col;
      scrolling_ = box->scrolling;
    }
    // Scrolled output keeps its newest lines; screens at fixed rows keep theirs.
    const int drop = scrolling_ ? std::max(0, cursor_row_ - (window_rows_ - 1)) : 0;
    // With the cursor in row 39 and a window now 30 rows high, drop is 39 - 29 = 10: row 10
    // becomes row 0 and the cursor goes to row 29. With the cursor in row 12 nothing is dropped.
    grid_.resize(window_rows_, window_cols_, drop);
    cursor_row_ -= drop;
    changed_.assign(static_cast<std::size_t>(window_rows_), 1);
    if (box) {
      // The copy beneath the box is taken anew at the new size, with the moved cursor, for
      // remove_box to put back.
      box_ = Box{grid_, cursor_row_, cursor_col_, scrolling_, {}, {}, 0};
      draw_box(box->lines, box->choices, box->highlighted);  // in the middle of the new size
    }
  }
  ::clearok(curscr, TRUE);
  // Needed at an unchanged size too, as resume comes here when the terminal may show something
  // else.
  std::fill(changed_.begin(), changed_.end(), 1);
  draw_now();
}

}  // namespace kestrin
