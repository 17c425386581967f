/*
 * Rewrites text so that it can stand in HTML, in a JSON literal or inside a script or style
 * element. html_text and json_string take their input one code point at a time from
 * each_character, which first converts it to UTF-8. inline_script works on the raw bytes instead
 * and only inserts backslashes.
 */
#include "map/escape.h"

#include <cstdint>
#include <string>

#include "text/text_encoding.h"

namespace kestrin::map {

namespace {

// Calls `take(code point)` for each character of `bytes` read by the text
// rule (text/text_encoding.h): valid UTF-8 as UTF-8, any other text as
// Windows-1252.
template <typename Take>
void each_character(std::string_view bytes, Take take) {
  const std::string text = to_utf8(bytes);
  std::size_t i = 0;
  while (i < text.size()) {
    const auto b0 = static_cast<unsigned char>(text[i]);
    const std::size_t length = b0 < 0x80 ? 1 : b0 < 0xE0 ? 2 : b0 < 0xF0 ? 3 : 4;
    // The shift leaves just the lead byte's value bits: 0x1F for two bytes, 0x0F for three, 0x07
    // for four. This relies on to_utf8 giving well-formed text, as the bytes that follow are not
    // checked.
    std::uint32_t cp = length == 1 ? b0 : b0 & (0x7Fu >> length);
    for (std::size_t k = 1; k < length; ++k) cp = (cp << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3Fu);
    take(cp);
    i += length;
  }
}

void append_u_escape(std::string& out, std::uint32_t unit) {
  static const char kHex[] = "0123456789abcdef";
  out += "\\u";
  for (int shift = 12; shift >= 0; shift -= 4) out.push_back(kHex[(unit >> shift) & 0xF]);
}

// `name` must be in lower case, since only the text's letters are folded.
bool starts_with_tag_end(std::string_view text, std::size_t at, std::string_view name) {
  if (text.size() - at < 2 + name.size() || text[at] != '<' || text[at + 1] != '/') return false;
  for (std::size_t k = 0; k < name.size(); ++k) {
    char c = text[at + 2 + k];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != name[k]) return false;
  }
  return true;
}

}  // namespace

std::string html_text(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  each_character(bytes, [&out](std::uint32_t cp) {
    switch (cp) {
      case '&': out += "&amp;"; return;
      case '<': out += "&lt;"; return;
      case '>': out += "&gt;"; return;
      case '"': out += "&quot;"; return;
      case '\'': out += "&#39;"; return;
      default: break;
    }
    const bool control = (cp < 0x20 && cp != '\t' && cp != '\n' && cp != '\r') || cp == 0x7F ||
                         (cp >= 0x80 && cp < 0xA0);
    append_utf8(out, control ? U' ' : static_cast<char32_t>(cp));
  });
  return out;
}

std::string json_string(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size() + 2);
  out.push_back('"');
  each_character(bytes, [&out](std::uint32_t cp) {
    if (cp == '"') {
      out += "\\\"";
    } else if (cp == '\\') {
      out += "\\\\";
    } else if (cp >= 0x20 && cp < 0x7F && cp != '<' && cp != '>' && cp != '&' && cp != '\'') {
      out.push_back(static_cast<char>(cp));
    } else if (cp < 0x10000) {
      append_u_escape(out, cp);
    } else {
      const std::uint32_t v = cp - 0x10000;
      append_u_escape(out, 0xD800 + (v >> 10));
      append_u_escape(out, 0xDC00 + (v & 0x3FF));
    }
  });
  out.push_back('"');
  return out;
}

std::string inline_script(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    out.push_back(text[i]);
    // The "<" is already out, so the backslash lands before the "/": "</Script" becomes
    // "<\/Script".
    if (starts_with_tag_end(text, i, "script") || starts_with_tag_end(text, i, "style")) out.push_back('\\');
  }
  return out;
}

}  // namespace kestrin::map
