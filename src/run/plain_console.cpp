/*
 * Reads keys as bytes and writes lines to two streams, with no screen positions. read_key() looks
 * at a byte with peek(), which calls fill() when the buffer is empty, and removes it with take();
 * a byte that does not belong to the current key is left in buf_ for the next call. Message boxes
 * go to the error stream, so they stay apart from echoed lines.
 */
#include "run/plain_console.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>

#include "run/terminal_text.h"

namespace kestrin {

namespace {

// How long a byte that may belong to an escape sequence is waited for.
constexpr int kSequenceWaitMs = 10;

// The parameters are compared as whole text, so "1;5" with final C is Ctrl+Right, while any
// others, such as "1;2", give plain Right.
Key csi_key(const std::string& params, int final) {
  switch (final) {
    case 'A': return key(KeyCode::Up);
    case 'B': return key(KeyCode::Down);
    case 'C': return key(params == "1;5" ? KeyCode::CtrlRight : KeyCode::Right);
    case 'D': return key(params == "1;5" ? KeyCode::CtrlLeft : KeyCode::Left);
    case 'H': return key(params == "1;5" ? KeyCode::CtrlHome : KeyCode::Home);
    case 'F': return key(KeyCode::End);
    case 'Z': return key(KeyCode::ShiftTab);
    case '~':
      if (params == "2") return key(KeyCode::Ins);
      if (params == "3") return key(KeyCode::Del);
      if (params == "5") return key(KeyCode::PageUp);
      if (params == "6") return key(KeyCode::PageDown);
      if (params == "1" || params == "7") return key(KeyCode::Home);
      if (params == "4" || params == "8") return key(KeyCode::End);
      return key(KeyCode::Other);
    default: return key(KeyCode::Other);
  }
}

Key ss3_key(int final) {
  switch (final) {
    case 'A': return key(KeyCode::Up);
    case 'B': return key(KeyCode::Down);
    case 'C': return key(KeyCode::Right);
    case 'D': return key(KeyCode::Left);
    case 'H': return key(KeyCode::Home);
    case 'F': return key(KeyCode::End);
    default: return key(KeyCode::Other);
  }
}

}  // namespace

PlainConsole::PlainConsole(int in, std::FILE* out, std::FILE* err)
    : in_(in),
      out_(out),
      err_(err),
      out_is_terminal_(is_terminal(::fileno(out))),
      err_is_terminal_(is_terminal(::fileno(err))) {}

PlainConsole::~PlainConsole() { restore(); }

void PlainConsole::restore() { flush(); }

void PlainConsole::flush() {
  std::fflush(out_);
  std::fflush(err_);
}

void PlainConsole::echo_line(std::string_view text) {
  if (out_is_terminal_) {
    const std::string shown = shown_on_terminal(text);
    std::fwrite(shown.data(), 1, shown.size(), out_);
  } else if (!text.empty()) {
    // An empty view may hold a null pointer, so nothing is passed to fwrite for it.
    std::fwrite(text.data(), 1, text.size(), out_);
  }
  std::fputc('\n', out_);
}

// False means either that no byte came in time or that the input ended; eof_ tells the two apart.
// A negative timeout skips the poll and blocks in read().
bool PlainConsole::fill(int timeout_ms) {
  if (eof_) return false;
  if (next_ == buf_.size()) {
    buf_.clear();
    next_ = 0;
  }
  if (timeout_ms >= 0) {
    pollfd p{in_, POLLIN, 0};
    int ready;
    do ready = ::poll(&p, 1, timeout_ms);
    while (ready < 0 && errno == EINTR);
    if (ready == 0) return false;
  }
  unsigned char block[4096];
  for (;;) {
    ssize_t n = ::read(in_, block, sizeof block);
    if (n > 0) {
      buf_.insert(buf_.end(), block, block + n);
      return true;
    }
    if (n < 0 && errno == EINTR) continue;
    eof_ = true;  // end of input, or a stream that cannot be read any more
    return false;
  }
}

// The byte stays in the buffer, so repeated calls return the same one.
int PlainConsole::peek(bool briefly) {
  if (next_ < buf_.size()) return buf_[next_];
  if (!fill(briefly ? kSequenceWaitMs : -1)) return eof_ ? -1 : -2;
  return buf_[next_];
}

// Needs a peek() that returned a byte just before, as the buffer's end is not checked here.
int PlainConsole::take() { return buf_[next_++]; }

// Starts after ESC [ has been taken. For ESC [ 1 ; 5 D it gathers "1;5", then the final D makes
// Ctrl+Left; intermediate bytes are taken and dropped.
Key PlainConsole::decode_csi() {
  std::string params;
  for (;;) {
    int b = peek(true);
    if (b < 0) return key(KeyCode::Other);  // cut short
    if (b >= 0x30 && b <= 0x3F) {
      params += static_cast<char>(take());
    } else if (b >= 0x20 && b <= 0x2F) {
      take();
    } else if (b >= 0x40 && b <= 0x7E) {
      return csi_key(params, take());
    } else {
      return key(KeyCode::Other);  // not a sequence after all; the byte stays
    }
  }
}

Key PlainConsole::read_key() {
  // Prompts still held in the stream must be visible before the program waits for an answer.
  std::fflush(out_);
  if (peek() < 0) return key(KeyCode::EndOfInput);
  int c = take();
  switch (c) {
    case '\r':
      // Only a line feed that arrives within the short wait joins the carriage return; a later one
      // is an Enter of its own.
      if (peek(true) == '\n') take();
      return key(KeyCode::Enter);
    case '\n': return key(KeyCode::Enter);
    case 0x1B: {
      // No byte within the wait, the end of input, or any byte but "[" and "O" makes this Esc;
      // such a byte is not taken and becomes the next key.
      int n = peek(true);
      if (n == '[') {
        take();
        return decode_csi();
      }
      if (n == 'O') {
        take();
        int f = peek(true);
        if (f < 0) return key(KeyCode::Other);
        return ss3_key(take());
      }
      return key(KeyCode::Esc);
    }
    case '\t': return key(KeyCode::Tab);
    case 0x7F:
    case 0x08: return key(KeyCode::Backspace);
    case 0x17: return key(KeyCode::CtrlW);
    case 0x14: return key(KeyCode::CtrlT);
    case 0x19: return key(KeyCode::CtrlY);
    case 0x15: return key(KeyCode::CtrlU);
    default:
      // Bytes from 0x80 up pass through one by one, without being joined as UTF-8.
      if (c < 0x20) return key(KeyCode::Other);
      return char_key(static_cast<unsigned char>(c));
  }
}

void PlainConsole::draw_box(const std::vector<std::string>& lines, const std::vector<std::string>& choices,
                            int highlighted) {
  // Echoed lines are flushed first so that they come out before the box, which uses another
  // stream.
  std::fflush(out_);
  // The message is written once per box; remove_box() resets the flag, and until then a call adds
  // just the choices line.
  if (!box_shown_) {
    for (const std::string& l : lines) {
      std::fputs(err_is_terminal_ ? shown_on_terminal(l).c_str() : l.c_str(), err_);
      std::fputc('\n', err_);
    }
    box_shown_ = true;
  }
  std::string row;
  for (std::size_t i = 0; i < choices.size(); ++i) {
    if (i > 0) row += "  ";
    // With choices Yes and No and highlighted 1, the row reads "Yes  [No]".
    row += static_cast<int>(i) == highlighted ? "[" + choices[i] + "]" : choices[i];
  }
  row += '\n';
  std::fputs(row.c_str(), err_);
  std::fflush(err_);
}

}  // namespace kestrin
