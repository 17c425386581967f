// Text from the tool chain's files as UTF-8: the one rule for reading names
// and descriptions, whichever program reads them.
//
// Names in geo.txt and the DBF fields arrive as bytes in whatever encoding
// the earlier tools wrote: UTF-8 from newer geocoders, one byte a character
// (mostly Windows-1252, of which Latin-1 is a part) from the older ones, and
// often both in one file. So each text is judged on its own:
//   - a text whose bytes are valid UTF-8 is UTF-8 and passes unchanged;
//   - any other text is read byte by byte in the fallback encoding
//     (Windows-1252 unless the user names another).
// "A text" is what the caller hands over: one name, one field. The result is
// always valid UTF-8 (RFC 3629: no overlong forms, no surrogates, nothing
// above U+10FFFF).
//
// Encoding: a one-byte encoding whose bytes 0x00-0x7F are ASCII. Windows-1252
// and ISO-8859-1 are built in; Windows-1252's five unassigned bytes (0x81,
// 0x8D, 0x8F, 0x90, 0x9D) become the control characters of the same number,
// so that no byte is lost and different bytes stay different. Any other
// encoding is taken from the C library's iconv by name ("ISO-8859-15",
// "CP850", "CP437", "WINDOWS-1250", "KOI8-R", any case; "latin-1" also finds
// LATIN1), its table made once when named; a byte it leaves undefined
// becomes U+FFFD.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace kestrin {

class Encoding {
 public:
  // Windows-1252: ISO-8859-1 with printable characters at 0x80-0x9F
  // (0x80 the euro sign).
  static const Encoding& windows_1252();
  static const Encoding& latin_1();  // ISO-8859-1: byte b is U+00bb
  // The encoding of that name; nothing when iconv does not know it or it is
  // not one byte a character with ASCII in its lower half (UTF-16, Shift_JIS,
  // UTF-8 itself).
  static std::optional<Encoding> named(std::string_view name);

  // The name as the user gave it ("CP850"), or the built-in one's
  // ("Windows-1252", "ISO-8859-1").
  const std::string& name() const { return name_; }
  // The character of byte b (0x80 to 0xFF).
  char32_t character(unsigned char b) const { return high_[static_cast<std::size_t>(b - 0x80)]; }

 private:
  Encoding(std::string name, const std::array<char32_t, 128>& high) : name_(std::move(name)), high_(high) {}

  std::string name_;
  std::array<char32_t, 128> high_;  // bytes 0x80 to 0xFF
};

// True when `bytes` is well-formed UTF-8 (no overlong forms, no surrogates,
// nothing above U+10FFFF). ASCII is valid UTF-8, and so is the empty text.
bool is_valid_utf8(std::string_view bytes);

// The text as UTF-8 by the rule above.
std::string to_utf8(std::string_view bytes, const Encoding& fallback = Encoding::windows_1252());

// Appends the UTF-8 form of a character (at most U+10FFFF, no surrogate).
void append_utf8(std::string& out, char32_t c);

}  // namespace kestrin
