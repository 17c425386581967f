// Whole texts in a named encoding as UTF-8, strictly: the first byte that
// is no text of the encoding is a failure at its offset.
#include "text/encoding_decode.h"

#include <gtest/gtest.h>

#include <string>

namespace kestrin {
namespace {

TEST(EncodingDecode, NamedEncodingsGiveUtf8) {
  struct Case {
    const char* encoding;
    std::string bytes;
    std::string utf8;
  };
  const Case cases[] = {
      {"latin1", "K\xF6ln, Gen\xE8ve", "K\xC3\xB6ln, Gen\xC3\xA8ve"},
      {"ISO-8859-1", "\xA0\xFF", "\xC2\xA0\xC3\xBF"},
      // 0x80 is the euro sign in Windows-1252 and a control in Latin-1.
      {"cp1252", "\x80\x8A", "\xE2\x82\xAC\xC5\xA0"},
      {"latin1", "\x80", "\xC2\x80"},
      // The byte order mark tells the order and is read, not kept.
      {"UTF-16", std::string("\xFF\xFEZ\0\xFC\0", 6), "Z\xC3\xBC"},
      {"UTF-16LE", std::string("\xFF\xFEZ\0", 4), "\xEF\xBB\xBFZ"},
      {"UTF-16BE", std::string("\0Z\0\xFC", 4), "Z\xC3\xBC"},
      {"latin1", "", ""},
  };
  for (const Case& c : cases) {
    DecodeFailure failure;
    const std::optional<std::string> text = decode_to_utf8(c.bytes, c.encoding, failure);
    ASSERT_TRUE(text.has_value()) << c.encoding;
    EXPECT_EQ(*text, c.utf8) << c.encoding;
  }
  // Beyond the first guess of the output's size (twice the input).
  const std::string euros(1000, '\x80');
  DecodeFailure failure;
  const std::optional<std::string> text = decode_to_utf8(euros, "cp1252", failure);
  ASSERT_TRUE(text.has_value());
  EXPECT_EQ(text->size(), 3000u);
  EXPECT_EQ(text->substr(2997), "\xE2\x82\xAC");
}

TEST(EncodingDecode, FailuresSayWhatAndWhere) {
  struct Case {
    const char* encoding;
    std::string bytes;
    bool unknown;
    std::size_t at;
  };
  const Case cases[] = {
      {"klingon", "abc", true, 0},
      {"ascii", "ab\ncd\xE9", false, 5},
      // 0x81 is unassigned in Windows-1252.
      {"cp1252", "x\x81", false, 1},
      // Half a UTF-16 unit at the end.
      {"UTF-16LE", std::string("a\0b", 3), false, 2},
      {"UTF-8", "ok\xC3(", false, 2},
  };
  for (const Case& c : cases) {
    DecodeFailure failure;
    EXPECT_FALSE(decode_to_utf8(c.bytes, c.encoding, failure).has_value()) << c.encoding;
    EXPECT_EQ(failure.unknown_encoding, c.unknown) << c.encoding;
    EXPECT_EQ(failure.at, c.at) << c.encoding;
  }
  EXPECT_TRUE(is_utf8_name("UTF-8"));
  EXPECT_TRUE(is_utf8_name("utf8"));
  EXPECT_FALSE(is_utf8_name("utf-16"));
  EXPECT_FALSE(is_utf8_name(""));
}

}  // namespace
}  // namespace kestrin
