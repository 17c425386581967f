#include "run/terminal_console.h"

#define NCURSES_NOMACROS
#include <curses.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>

namespace kestrin {

namespace {

// Process-wide: signal handlers, exit() and std::terminate reach the
// terminal only through these. At most one terminal console is active.
TerminalConsole* g_active = nullptr;
// Bytes that give the screen back (attributes off, cursor to the last row,
// cursor shown, keypad off, the shell's screen back) and the terminal modes
// found at the start: all the interrupt handler may use.
char g_reset[512];
std::size_t g_reset_len = 0;
int g_screen_fd = STDOUT_FILENO;
termios g_modes;
bool g_have_modes = false;
struct sigaction g_old_interrupt;
std::terminate_handler g_old_terminate = nullptr;
bool g_hooks_installed = false;

extern "C" void on_interrupt(int) {
  if (g_reset_len > 0) {
    ssize_t ignored = ::write(g_screen_fd, g_reset, g_reset_len);
    (void)ignored;
  }
  if (g_have_modes) ::tcsetattr(STDIN_FILENO, TCSANOW, &g_modes);
  ::_exit(130);
}

void restore_active() {
  if (g_active != nullptr) g_active->restore();
}

void on_terminate() {
  restore_active();
  if (g_old_terminate != nullptr) g_old_terminate();
  std::abort();
}

void add_reset(const char* s) {
  if (s == nullptr || s == reinterpret_cast<const char*>(-1)) return;
  std::size_t n = std::strlen(s);
  if (g_reset_len + n > sizeof g_reset) return;
  std::memcpy(g_reset + g_reset_len, s, n);
  g_reset_len += n;
}

void prepare_reset(int rows) {
  g_reset_len = 0;
  add_reset(::tigetstr("sgr0"));
  const char* cup = ::tigetstr("cup");
  if (cup != nullptr && cup != reinterpret_cast<const char*>(-1)) add_reset(::tiparm(cup, rows - 1, 0));
  add_reset("\r\n");
  add_reset(::tigetstr("cnorm"));
  add_reset(::tigetstr("rmkx"));
  add_reset(::tigetstr("rmcup"));
}

// Key codes of our own for the Ctrl+ keys the terminal description may lack.
constexpr int kOwnCtrlHome = KEY_MAX + 0x401;
constexpr int kOwnCtrlLeft = KEY_MAX + 0x402;
constexpr int kOwnCtrlRight = KEY_MAX + 0x403;

// The key code ncurses gives for the capability `cap` (an extended name),
// or for the xterm sequence `fallback`, which is defined when needed.
int extended_key(const char* cap, const char* fallback, int own) {
  const char* s = ::tigetstr(cap);
  if (s != nullptr && s != reinterpret_cast<const char*>(-1)) {
    int k = ::key_defined(s);
    if (k > 0) return k;
  }
  int k = ::key_defined(fallback);
  if (k > 0) return k;
  ::define_key(fallback, own);
  return own;
}

}  // namespace

struct TerminalConsole::Curses {
  SCREEN* screen = nullptr;
  std::FILE* tty = nullptr;  // the terminal opened for the screen when stdout is not one
  bool active = false;
  attr_t attrs[4] = {A_NORMAL, A_REVERSE, A_REVERSE | A_BOLD, A_BOLD};  // by Attr, without colours
  short pairs[4] = {0, 0, 0, 0};
  int ctrl_home = kOwnCtrlHome, ctrl_left = kOwnCtrlLeft, ctrl_right = kOwnCtrlRight;
  WINDOW* under_box = nullptr;  // what the message box covers
  int box_row = 0, box_col = 0;

  void set_attr(Attr a) {
    int i = static_cast<int>(a);
    ::wattr_set(stdscr, attrs[i], pairs[i], nullptr);
  }
};

std::unique_ptr<TerminalConsole> TerminalConsole::open() {
  if (g_active != nullptr) return nullptr;
  termios modes;
  bool have_modes = ::tcgetattr(STDIN_FILENO, &modes) == 0;
  std::FILE* out = stdout;
  std::FILE* tty = nullptr;
  if (!::isatty(STDOUT_FILENO)) {
    tty = std::fopen("/dev/tty", "w");
    if (tty == nullptr) return nullptr;
    out = tty;
  }
  SCREEN* screen = ::newterm(nullptr, out, stdin);
  if (screen == nullptr) {
    if (tty != nullptr) std::fclose(tty);
    return nullptr;
  }
  ::set_term(screen);

  auto c = std::make_unique<Curses>();
  c->screen = screen;
  c->tty = tty;
  c->active = true;
  ::cbreak();  // keeps Ctrl+C a signal
  ::noecho();
  ::nonl();
  ::intrflush(stdscr, FALSE);
  ::keypad(stdscr, TRUE);
  ::idlok(stdscr, TRUE);
  ::scrollok(stdscr, FALSE);
  ::set_escdelay(25);
  if (::has_colors()) {
    ::start_color();
    short bright = ::COLORS >= 16 ? 15 : COLOR_WHITE;
    attr_t bold = ::COLORS >= 16 ? A_NORMAL : A_BOLD;
    ::init_pair(1, COLOR_WHITE, COLOR_BLACK);
    ::init_pair(2, COLOR_BLACK, COLOR_WHITE);
    ::init_pair(3, bright, COLOR_RED);
    ::init_pair(4, bright, COLOR_BLUE);
    for (short i = 0; i < 4; ++i) c->pairs[i] = static_cast<short>(i + 1);
    c->attrs[0] = A_NORMAL;
    c->attrs[1] = A_NORMAL;
    c->attrs[2] = bold;
    c->attrs[3] = bold;
    ::wbkgdset(stdscr, static_cast<chtype>(' ') | static_cast<chtype>(COLOR_PAIR(1)));
  }
  c->ctrl_home = extended_key("kHOM5", "\033[1;5H", kOwnCtrlHome);
  c->ctrl_left = extended_key("kLFT5", "\033[1;5D", kOwnCtrlLeft);
  c->ctrl_right = extended_key("kRIT5", "\033[1;5C", kOwnCtrlRight);

  std::unique_ptr<TerminalConsole> con(new TerminalConsole(std::move(c)));
  con->rows_ = ::LINES;
  con->cols_ = ::COLS;

  g_screen_fd = ::fileno(out);
  g_have_modes = have_modes;
  if (have_modes) g_modes = modes;
  prepare_reset(con->rows_);
  g_active = con.get();
  struct sigaction sa;
  std::memset(&sa, 0, sizeof sa);
  sa.sa_handler = on_interrupt;
  ::sigemptyset(&sa.sa_mask);
  ::sigaction(SIGINT, &sa, &g_old_interrupt);
  if (!g_hooks_installed) {
    g_hooks_installed = true;
    std::atexit(restore_active);
    g_old_terminate = std::set_terminate(on_terminate);
  }
  con->clear();
  return con;
}

TerminalConsole::TerminalConsole(std::unique_ptr<Curses> curses) : curses_(std::move(curses)) {}

TerminalConsole::~TerminalConsole() {
  restore();
  if (curses_->under_box != nullptr) ::delwin(curses_->under_box);
  ::delscreen(curses_->screen);
  if (curses_->tty != nullptr) std::fclose(curses_->tty);
}

void TerminalConsole::restore() {
  if (!curses_->active) return;
  curses_->active = false;
  ::endwin();
  ::sigaction(SIGINT, &g_old_interrupt, nullptr);
  if (g_active == this) g_active = nullptr;
}

void TerminalConsole::place_cursor() {
  if (!curses_->active) return;
  ::wmove(stdscr, std::clamp(cursor_row_, 0, rows_ - 1), std::clamp(cursor_col_, 0, cols_ - 1));
  ::wrefresh(stdscr);
}

void TerminalConsole::clear() {
  if (!curses_->active) return;
  ::werase(stdscr);
  cursor_row_ = 0;
  cursor_col_ = 0;
  place_cursor();
}

void TerminalConsole::write_at(int row, int col, std::string_view text, Attr attr) {
  if (!curses_->active) return;
  cursor_row_ = row;
  int first = std::max(0, -col);  // characters left of the screen
  int start = std::max(col, 0);
  int room = std::max(0, cols_ - start);
  int n = std::min(room, static_cast<int>(text.size()) - first);
  if (n > 0 && row >= 0 && row < rows_) {
    std::string shown(text.substr(static_cast<std::size_t>(first), static_cast<std::size_t>(n)));
    for (char& ch : shown) {
      unsigned char u = static_cast<unsigned char>(ch);
      if (u < 0x20 || u > 0x7E) ch = '?';
    }
    curses_->set_attr(attr);
    ::mvwaddnstr(stdscr, row, start, shown.c_str(), n);
    curses_->set_attr(Attr::Normal);
  }
  cursor_col_ = std::min(col + static_cast<int>(text.size()), std::max(cols_, col));
  place_cursor();
}

void TerminalConsole::move_cursor(int row, int col) {
  cursor_row_ = row;
  cursor_col_ = col;
  place_cursor();
}

void TerminalConsole::echo_line(std::string_view text) {
  if (!curses_->active) return;
  if (cursor_row_ < rows_ - 1) {
    ++cursor_row_;
  } else {
    ::scrollok(stdscr, TRUE);
    ::wscrl(stdscr, 1);
    ::scrollok(stdscr, FALSE);
    cursor_row_ = rows_ - 1;
  }
  write_at(cursor_row_, 0, text);
}

Key TerminalConsole::read_key() {
  if (!curses_->active) return key(KeyCode::EndOfInput);
  place_cursor();
  int c = ::wgetch(stdscr);
  switch (c) {
    case ERR: return key(KeyCode::EndOfInput);
    case 0x03:  // Ctrl+C, should it arrive as a key
      restore();
      ::_exit(130);
    case '\r':
    case '\n':
    case KEY_ENTER: return key(KeyCode::Enter);
    case 0x1B: return key(KeyCode::Esc);
    case '\t': return key(KeyCode::Tab);
    case KEY_BTAB: return key(KeyCode::ShiftTab);
    case KEY_UP: return key(KeyCode::Up);
    case KEY_DOWN: return key(KeyCode::Down);
    case KEY_LEFT: return key(KeyCode::Left);
    case KEY_RIGHT: return key(KeyCode::Right);
    case KEY_HOME: return key(KeyCode::Home);
    case KEY_END: return key(KeyCode::End);
    case KEY_PPAGE: return key(KeyCode::PageUp);
    case KEY_NPAGE: return key(KeyCode::PageDown);
    case KEY_IC: return key(KeyCode::Ins);
    case KEY_DC: return key(KeyCode::Del);
    case KEY_BACKSPACE:
    case 0x7F: return key(KeyCode::Backspace);
    case 0x08: return key(KeyCode::CtrlBackspace);  // Backspace itself arrives as KEY_BACKSPACE
    case 0x17: return key(KeyCode::CtrlW);
    case 0x14: return key(KeyCode::CtrlT);
    case 0x19: return key(KeyCode::CtrlY);
    case 0x15: return key(KeyCode::CtrlU);
    default: break;
  }
  if (c == curses_->ctrl_home) return key(KeyCode::CtrlHome);
  if (c == curses_->ctrl_left) return key(KeyCode::CtrlLeft);
  if (c == curses_->ctrl_right) return key(KeyCode::CtrlRight);
  if (c >= 0x20 && c <= 0xFF) return char_key(static_cast<unsigned char>(c));
  return key(KeyCode::Other);
}

void TerminalConsole::draw_box(const std::vector<std::string>& lines, const std::vector<std::string>& choices,
                               int highlighted) {
  if (!curses_->active) return;
  if (curses_->under_box == nullptr) {
    curses_->under_box = ::dupwin(stdscr);
    curses_->box_row = cursor_row_;
    curses_->box_col = cursor_col_;
  }
  Console::draw_box(lines, choices, highlighted);
}

void TerminalConsole::remove_box() {
  if (curses_->under_box == nullptr) return;
  if (curses_->active) {
    ::overwrite(curses_->under_box, stdscr);
    ::touchwin(stdscr);
  }
  ::delwin(curses_->under_box);
  curses_->under_box = nullptr;
  cursor_row_ = curses_->box_row;
  cursor_col_ = curses_->box_col;
  place_cursor();
}

}  // namespace kestrin
