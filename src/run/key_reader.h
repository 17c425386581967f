// Keys from a terminal: the bytes that a terminal sends for each key, read
// from a file descriptor and told apart.
//
// A key that sends several bytes is one of the given sequences (the
// terminal's own, from its description, come first), then one of the ANSI
// forms every terminal in use sends (arrows, Home/End and the rest, in both
// their CSI "ESC [" and SS3 "ESC O" forms, as terminals send them in either
// keypad mode). After an ESC, each next byte is waited for up to the escape
// wait (100 ms, the delay usual over remote shells), so a sequence split by
// a slow link still reads as its key; an ESC that nothing follows in time is
// Esc. A complete control sequence that is no known key (F5, Shift+Up) is
// read whole and is a key without meaning; ESC before any other byte is Esc,
// that byte read next.
//
// Single bytes: CR and LF are Enter, TAB Tab, 0x7F Backspace, 0x08
// Ctrl+Backspace (unless the terminal's Backspace sends it), 0x17, 0x14,
// 0x19, 0x15 Ctrl+W, T, Y, U, 0x03 calls the interrupt action (then a key
// without meaning), other control bytes are keys without meaning. A UTF-8
// sequence is read whole: a character of U+00A0 to U+00FF is that byte (the
// Latin-1 code), any other a key without meaning. Every other byte is that
// character. At the end of input (or when the terminal is gone) the key is
// EndOfInput.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "run/console.h"

namespace kestrin {

struct KeySequence {
  std::string bytes;
  KeyCode code;
};

// The ANSI forms of the keys the console knows.
const std::vector<KeySequence>& ansi_key_sequences();

class KeyReader {
 public:
  static constexpr int kEscapeWaitMs = 100;

  // Reads from `fd` (not owned). `own` are the terminal's sequences.
  explicit KeyReader(int fd, std::vector<KeySequence> own = {}, int escape_wait_ms = kEscapeWaitMs);

  // Called when the interrupt byte (Ctrl+C) is read as a key.
  void on_interrupt(std::function<void()> action) { interrupt_ = std::move(action); }

  // Waits for the next key.
  Key read();

 private:
  // The next byte of the key being read: -1 at the end of input, -2 when
  // none came within `timeout_ms` (-1: wait for as long as it takes).
  int next(int timeout_ms);
  Key escape(std::size_t start);
  Key utf8(std::size_t start, int lead);
  Key single(int b);
  bool could_continue(std::string_view seq) const;

  int fd_;
  int wait_ms_;
  std::vector<KeySequence> sequences_;
  std::function<void()> interrupt_;
  std::string buf_;  // bytes read from fd_
  std::size_t pos_ = 0;  // next byte of buf_ to take
  bool eof_ = false;
};

}  // namespace kestrin
