/*
 * Turns the bytes of a file descriptor into keys, one per call of read(). Bytes gather in buf_,
 * and pos_ marks the next one to take; read() notes where a key starts and passes that offset on,
 * so a decoder that took too many bytes can set pos_ back and leave the rest for the next key.
 * Used bytes are dropped only at the start of read(), which keeps that offset valid while a key is
 * being decoded.
 */
#include "run/key_reader.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

namespace kestrin {

namespace {

constexpr unsigned char kEsc = 0x1B;

// A control sequence at the start of `s` (which begins with ESC): its length
// when complete, 0 while it may still be completed, -1 when it is none.
// CSI: ESC [ parameters (0x30-0x3F) intermediates (0x20-0x2F) final
// (0x40-0x7E); SS3: ESC O, maybe parameters, final; the Linux console's
// function keys: ESC [ [ and one more byte.
int control_sequence(std::string_view s) {
  // For ESC [ 1 5 ~ the parameter loop stops at index 4, "~" is a final byte, and the result is 5;
  // for ESC [ 1 alone the bytes run out and the result is 0.
  const std::size_t n = s.size();
  if (n < 2) return 0;
  if (s[1] != '[' && s[1] != 'O') return -1;
  if (s[1] == '[' && n >= 3 && s[2] == '[') return n >= 4 ? 4 : 0;
  std::size_t i = 2;
  auto in = [&s](std::size_t at, unsigned char lo, unsigned char hi) {
    unsigned char c = static_cast<unsigned char>(s[at]);
    return c >= lo && c <= hi;
  };
  while (i < n && in(i, 0x30, 0x3F)) ++i;
  if (s[1] == '[')
    while (i < n && in(i, 0x20, 0x2F)) ++i;
  if (i == n) return 0;
  return in(i, 0x40, 0x7E) ? static_cast<int>(i + 1) : -1;
}

}  // namespace

const std::vector<KeySequence>& ansi_key_sequences() {
  static const std::vector<KeySequence> keys = {
      {"\x1b[A", KeyCode::Up},        {"\x1bOA", KeyCode::Up},
      {"\x1b[B", KeyCode::Down},      {"\x1bOB", KeyCode::Down},
      {"\x1b[C", KeyCode::Right},     {"\x1bOC", KeyCode::Right},
      {"\x1b[D", KeyCode::Left},      {"\x1bOD", KeyCode::Left},
      {"\x1b[H", KeyCode::Home},      {"\x1bOH", KeyCode::Home},
      {"\x1b[1~", KeyCode::Home},     {"\x1b[7~", KeyCode::Home},
      {"\x1b[F", KeyCode::End},       {"\x1bOF", KeyCode::End},
      {"\x1b[4~", KeyCode::End},      {"\x1b[8~", KeyCode::End},
      {"\x1b[2~", KeyCode::Ins},      {"\x1b[3~", KeyCode::Del},
      {"\x1b[5~", KeyCode::PageUp},   {"\x1b[6~", KeyCode::PageDown},
      {"\x1b[Z", KeyCode::ShiftTab},  {"\x1bOM", KeyCode::Enter},
      {"\x1b[1;5H", KeyCode::CtrlHome}, {"\x1b[7^", KeyCode::CtrlHome},
      {"\x1b[1;5D", KeyCode::CtrlLeft}, {"\x1bOd", KeyCode::CtrlLeft},
      {"\x1b[1;5C", KeyCode::CtrlRight}, {"\x1bOc", KeyCode::CtrlRight},
  };
  return keys;
}

KeyReader::KeyReader(int fd, std::vector<KeySequence> own, int escape_wait_ms)
    : fd_(fd), wait_ms_(escape_wait_ms), sequences_(std::move(own)) {
  // The terminal's own sequences stay in front: read() and escape() both keep the first of two
  // equal byte strings.
  const auto& ansi = ansi_key_sequences();
  sequences_.insert(sequences_.end(), ansi.begin(), ansi.end());
}

// Buffered bytes are handed out before the descriptor is polled. A timeout (-2) leaves eof_ unset,
// so a later call can wait again, while -1 is lasting.
int KeyReader::next(int timeout_ms) {
  if (pos_ < buf_.size()) return static_cast<unsigned char>(buf_[pos_++]);
  if (eof_) return -1;
  for (;;) {
    pollfd p{fd_, POLLIN, 0};
    int ready = ::poll(&p, 1, timeout_ms);
    if (ready < 0 && errno == EINTR) continue;
    if (ready == 0) return -2;
    char block[256];
    ssize_t n = ready > 0 ? ::read(fd_, block, sizeof block) : -1;
    if (n > 0) {
      buf_.append(block, static_cast<std::size_t>(n));
      return static_cast<unsigned char>(buf_[pos_++]);
    }
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    eof_ = true;  // end of input, or a terminal that is gone
    return -1;
  }
}

Key KeyReader::read() {
  if (pos_ == buf_.size()) {
    buf_.clear();
    pos_ = 0;
  } else if (pos_ > 4096) {
    // Moving the unread rest to the front costs a copy, so with bytes still waiting it is done
    // only after more than 4096 used ones.
    buf_.erase(0, pos_);
    pos_ = 0;
  }
  const std::size_t start = pos_;
  const int b = next(-1);
  if (b < 0) return key(KeyCode::EndOfInput);
  if (b == kEsc) return escape(start);
  // One-byte sequences are tried before the fixed meanings, so a terminal whose Backspace sends
  // 0x08 gets its own key and not the one in single().
  for (const KeySequence& s : sequences_)
    if (s.bytes.size() == 1 && static_cast<unsigned char>(s.bytes[0]) == b) return key(s.code);
  if (b >= 0xC2 && b <= 0xF4) return utf8(start, b);
  return single(b);
}

bool KeyReader::could_continue(std::string_view seq) const {
  // Only strictly longer sequences count; a complete one that begins no other ends the wait at
  // once.
  for (const KeySequence& s : sequences_)
    if (s.bytes.size() > seq.size() && std::string_view(s.bytes).substr(0, seq.size()) == seq) return true;
  return control_sequence(seq) == 0;
}

Key KeyReader::escape(std::size_t start) {
  // The view is built anew on each pass because next() may append to buf_ and move its storage.
  while (could_continue(std::string_view(buf_).substr(start, pos_ - start)))
    if (next(wait_ms_) < 0) break;
  const std::string_view seq = std::string_view(buf_).substr(start, pos_ - start);
  std::size_t best = 0;
  KeyCode code = KeyCode::Other;
  // The longest known sequence at the start wins, and bytes taken beyond it are given back through
  // pos_.
  for (const KeySequence& s : sequences_) {
    if (s.bytes.size() > best && s.bytes.size() <= seq.size() && seq.substr(0, s.bytes.size()) == s.bytes) {
      best = s.bytes.size();
      code = s.code;
    }
  }
  if (best > 0) {
    pos_ = start + best;
    return key(code);
  }
  if (int whole = control_sequence(seq); whole > 0) {
    pos_ = start + static_cast<std::size_t>(whole);
    return key(KeyCode::Other);
  }
  pos_ = start + 1;  // what followed the ESC is read next
  return key(KeyCode::Esc);
}

Key KeyReader::utf8(std::size_t start, int lead) {
  // The mask keeps the lead's payload bits: 0xC3 needs one more byte and gives 3, then 0xA9 makes
  // (3 << 6) | 0x29 = 0xE9.
  const int need = lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : 1;
  std::uint32_t cp = static_cast<std::uint32_t>(lead) & (0x3Fu >> need);
  for (int i = 0; i < need; ++i) {
    int b = next(wait_ms_);
    if (b < 0 || (b & 0xC0) != 0x80) {  // not UTF-8 after all: the byte alone
      pos_ = start + 1;
      return char_key(static_cast<unsigned char>(lead));
    }
    cp = (cp << 6) | static_cast<std::uint32_t>(b & 0x3F);
  }
  // Code points 0x80 to 0x9F are control characters in Latin-1, so they give no character.
  if (cp >= 0xA0 && cp <= 0xFF) return char_key(static_cast<unsigned char>(cp));
  return key(KeyCode::Other);
}

Key KeyReader::single(int b) {
  switch (b) {
    case '\r':
    case '\n': return key(KeyCode::Enter);
    case '\t': return key(KeyCode::Tab);
    case 0x7F: return key(KeyCode::Backspace);
    case 0x08: return key(KeyCode::CtrlBackspace);
    case 0x17: return key(KeyCode::CtrlW);
    case 0x14: return key(KeyCode::CtrlT);
    case 0x19: return key(KeyCode::CtrlY);
    case 0x15: return key(KeyCode::CtrlU);
    case 0x03:
      // The action may be unset, and it may return; the byte then still counts as a key without
      // meaning.
      if (interrupt_) interrupt_();
      return key(KeyCode::Other);
    default: break;
  }
  if (b < 0x20) return key(KeyCode::Other);
  return char_key(static_cast<unsigned char>(b));
}

}  // namespace kestrin
