/*
 * Puts the file, line and cause of a failure into one message, and makes input text printable for
 * it.
 */
#include "import/import_error.h"

#include <cstdio>

namespace kestrin::import {

std::string located(const std::string& file, std::size_t line, const std::string& what) {
  std::string s;
  // Without a file name the line number is dropped too.
  if (!file.empty()) {
    s = file;
    if (line > 0) s += ":" + std::to_string(line);
    s += ": ";
  }
  return s + what;
}

std::string ImportError::message() const {
  return located(file, line, what);
}

std::string BadRow::message() const {
  return located(file, line, what);
}

std::string shown(std::string_view text) {
  constexpr std::size_t kShown = 40;
  std::string s = "\"";
  std::size_t shown = text.size();
  if (shown > kShown) {
    // Steps back to the start of a character: if a two-byte one fills bytes 39 and 40, the cut
    // falls at 39.
    shown = kShown;  // not inside a UTF-8 sequence
    while (shown > 0 && (static_cast<unsigned char>(text[shown]) & 0xC0) == 0x80) --shown;
  }
  for (std::size_t i = 0; i < shown; ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c < 0x20 || c == 0x7F) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "<%02X>", c);
      s += hex;
    } else {
      s += static_cast<char>(c);
    }
  }
  if (shown < text.size()) s += "...";
  return s + "\"";
}

}  // namespace kestrin::import
