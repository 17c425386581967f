// Names as UTF-8: valid UTF-8 passes unchanged, anything else is read as
// Windows-1252, byte by byte.
#include "text/text_encoding.h"

#include <gtest/gtest.h>

#include <string>

namespace kestrin {
namespace {

struct Case {
  const char* what;
  std::string bytes;
  bool valid;
  std::string utf8;
};

TEST(TextEncoding, Utf8PassesAndOtherBytesAreWindows1252) {
  const Case cases[] = {
      {"ASCII", "Palo Alto CA, US", true, "Palo Alto CA, US"},
      {"UTF-8 two-byte", "Z\xC3\xBCrich", true, "Z\xC3\xBCrich"},
      {"UTF-8 three and four bytes", "\xE2\x82\xAC \xF0\x9F\x97\xBA", true, "\xE2\x82\xAC \xF0\x9F\x97\xBA"},
      {"Latin-1 letter", "Z\xFCrich", false, "Z\xC3\xBCrich"},
      {"Windows-1252 in 0x80-0x9F", "\x80\x8A\x9F", false, "\xE2\x82\xAC\xC5\xA0\xC5\xB8"},
      {"unassigned 0x81 kept as U+0081", "a\x81", false, "a\xC2\x81"},
      {"overlong slash", "\xC0\xAF", false, "\xC3\x80\xC2\xAF"},
      {"surrogate", "\xED\xA0\x80", false, "\xC3\xAD\xC2\xA0\xE2\x82\xAC"},
      {"above U+10FFFF", "\xF4\x90\x80\x80", false, "\xC3\xB4\xC2\x90\xE2\x82\xAC\xE2\x82\xAC"},
      {"cut short at the end", "Z\xC3", false, "Z\xC3\x83"},
      {"lone continuation byte", "\xBC", false, "\xC2\xBC"},
      {"empty", "", true, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(is_valid_utf8(c.bytes), c.valid) << c.what;
    EXPECT_EQ(to_utf8(c.bytes), c.utf8) << c.what;
    EXPECT_TRUE(is_valid_utf8(to_utf8(c.bytes))) << c.what;
  }
}

TEST(TextEncoding, EveryByteDecodesToOneCharacter) {
  // Each single byte of 0x80..0xFF is invalid UTF-8 alone and becomes one
  // character, so no byte is lost and different bytes stay different.
  std::string seen;
  for (int b = 0x80; b <= 0xFF; ++b) {
    const std::string one(1, static_cast<char>(b));
    const std::string u = to_utf8(one);
    EXPECT_GE(u.size(), 2u) << b;
    EXPECT_EQ(seen.find("|" + u + "|"), std::string::npos) << "byte " << b << " decodes like an earlier one";
    seen += "|" + u + "|";
  }
}

}  // namespace
}  // namespace kestrin
