#include "run/terminal_text.h"

#include <unistd.h>

namespace kestrin {

namespace {

void caret(unsigned char c, std::string& out) {
  out += '^';
  out += c == 0x7F ? '?' : static_cast<char>(c + 0x40);
}

// The length of the UTF-8 sequence that starts at bytes[i], or 0 when none
// does (a lone continuation byte, a byte no sequence starts with, a
// sequence cut short).
std::size_t utf8_length(std::string_view bytes, std::size_t i) {
  const auto lead = static_cast<unsigned char>(bytes[i]);
  const std::size_t n = lead >= 0xC2 && lead <= 0xDF ? 2 : lead >= 0xE0 && lead <= 0xEF ? 3
                        : lead >= 0xF0 && lead <= 0xF4                                 ? 4
                                                                                       : 0;
  if (n == 0 || i + n > bytes.size()) return 0;
  for (std::size_t k = 1; k < n; ++k)
    if ((static_cast<unsigned char>(bytes[i + k]) & 0xC0) != 0x80) return 0;
  return n;
}

}  // namespace

std::string shown_on_terminal(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (std::size_t i = 0; i < bytes.size();) {
    const auto c = static_cast<unsigned char>(bytes[i]);
    if (c < 0x80) {
      if ((c < 0x20 && c != '\r' && c != '\n') || c == 0x7F)
        caret(c, out);
      else
        out += static_cast<char>(c);
      ++i;
      continue;
    }
    const std::size_t n = utf8_length(bytes, i);
    if (n == 2 && c == 0xC2 && static_cast<unsigned char>(bytes[i + 1]) < 0xA0) {
      out += "M-";  // U+0080 to U+009F, a C1 control
      caret(static_cast<unsigned char>(bytes[i + 1]) - 0x80, out);
    } else if (n == 0 && c < 0xA0) {
      out += "M-";  // a C1 control as a byte of its own
      caret(c - 0x80, out);
    } else {
      out.append(bytes.substr(i, n == 0 ? 1 : n));
    }
    i += n == 0 ? 1 : n;
  }
  return out;
}

bool is_terminal(int fd) { return ::isatty(fd) == 1; }

}  // namespace kestrin
