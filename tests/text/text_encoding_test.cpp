// The text rule: valid UTF-8 passes, anything else is read in the fallback
// encoding (Windows-1252 unless named), byte by byte; the built-in tables
// against the C library's iconv, the check of UTF-8 against a plain decoder
// over every short text, and the names.
#include "text/text_encoding.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <cerrno>
#include <cstdint>
#include <string>

namespace kestrin {
namespace {

using namespace std::string_literals;

struct Utf8Case {
  const char* what;
  std::string bytes;
  bool valid;
  std::string utf8;
};

TEST(TextEncoding, Utf8PassesAndOtherBytesAreWindows1252) {
  const Utf8Case cases[] = {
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
  for (const Utf8Case& c : cases) {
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

// What iconv makes of byte b alone in encoding `from`; U+FFFD when it has
// no character for it.
char32_t iconv_character(const char* from, unsigned char b) {
  iconv_t cd = ::iconv_open("UTF-32LE", from);
  EXPECT_NE(cd, reinterpret_cast<iconv_t>(-1)) << from;
  char in[1] = {static_cast<char>(b)};
  unsigned char out[8] = {};
  char* in_at = in;
  char* out_at = reinterpret_cast<char*>(out);
  std::size_t in_left = 1, out_left = sizeof out;
  const std::size_t r = ::iconv(cd, &in_at, &in_left, &out_at, &out_left);
  ::iconv_close(cd);
  if (r == static_cast<std::size_t>(-1)) return 0xFFFD;
  return static_cast<char32_t>(out[0] | (out[1] << 8) | (out[2] << 16) |
                               (static_cast<std::uint32_t>(out[3]) << 24));
}

TEST(TextEncoding, BuiltInTablesAgreeWithIconv) {
  for (unsigned b = 0x80; b < 0x100; ++b) {
    const auto byte = static_cast<unsigned char>(b);
    // Where iconv has no character, the control character of the same number.
    const char32_t cp1252 = iconv_character("CP1252", byte);
    EXPECT_EQ(Encoding::windows_1252().character(byte), cp1252 == 0xFFFD ? char32_t{b} : cp1252) << b;
    EXPECT_EQ(Encoding::latin_1().character(byte), iconv_character("ISO-8859-1", byte)) << b;
  }
}

TEST(TextEncoding, NamedEncodings) {
  struct Case {
    const char* name;
    bool known;
    unsigned char byte;
    char32_t character;
  } cases[] = {
      {"Windows-1252", true, 0x80, 0x20AC},
      {"cp1252", true, 0x9F, 0x0178},
      {"latin-1", true, 0x80, 0x0080},
      {"ISO_8859-1", true, 0xFC, 0x00FC},
      {"CP850", true, 0x81, 0x00FC},        // DOS Western Europe: ü
      {"cp437", true, 0x9A, 0x00DC},        // DOS United States: Ü
      {"ISO-8859-15", true, 0xA4, 0x20AC},  // the euro where Latin-1 has ¤
      {"WINDOWS-1250", true, 0x8A, 0x0160},
      {"KOI8-R", true, 0xC1, 0x0430},
      {"UTF-8", false, 0, 0},  // many bytes a character
      {"UTF-16", false, 0, 0},
      {"SHIFT_JIS", false, 0, 0},
      {"IBM037", false, 0, 0},  // EBCDIC: its lower half is not ASCII
      {"CP850//TRANSLIT", false, 0, 0},
      {"no-such-encoding", false, 0, 0},
      {"", false, 0, 0},
  };
  for (const Case& c : cases) {
    const std::optional<Encoding> e = Encoding::named(c.name);
    ASSERT_EQ(e.has_value(), c.known) << c.name;
    if (e) {
      EXPECT_EQ(e->character(c.byte), c.character) << c.name;
    }
  }
  EXPECT_EQ(Encoding::named("cp1252")->name(), "Windows-1252");
  EXPECT_EQ(Encoding::named("cp850")->name(), "cp850");
}

// A plain decoder as the reference: the code point of each sequence, then
// the ranges RFC 3629 allows.
bool reference_utf8(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size()) {
    const auto b = static_cast<unsigned char>(s[i]);
    std::size_t n = b < 0x80 ? 1 : (b >> 5) == 0x6 ? 2 : (b >> 4) == 0xE ? 3 : (b >> 3) == 0x1E ? 4 : 0;
    if (n == 0 || i + n > s.size()) return false;
    std::uint32_t cp = n == 1 ? b : b & (0x7F >> n);
    for (std::size_t k = 1; k < n; ++k) {
      const auto c = static_cast<unsigned char>(s[i + k]);
      if ((c & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (c & 0x3F);
    }
    const std::uint32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < least[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    i += n;
  }
  return true;
}

TEST(TextEncoding, Utf8CheckAgreesWithAPlainDecoder) {
  std::string s;
  for (unsigned a = 0; a < 256; ++a) {
    s.assign(1, static_cast<char>(a));
    ASSERT_EQ(is_valid_utf8(s), reference_utf8(s)) << a;
    for (unsigned b = 0; b < 256; ++b) {
      s.assign({static_cast<char>(a), static_cast<char>(b)});
      ASSERT_EQ(is_valid_utf8(s), reference_utf8(s)) << a << " " << b;
    }
  }
  // Every three-byte lead with every two bytes after it; every four-byte
  // lead with every second and third byte, and a last byte in and out of range.
  for (unsigned a = 0xE0; a < 0x100; ++a)
    for (unsigned b = 0; b < 256; ++b)
      for (unsigned c = 0; c < 256; ++c) {
        s.assign({static_cast<char>(a), static_cast<char>(b), static_cast<char>(c)});
        if (a >= 0xF0) s += "\x80"s;
        ASSERT_EQ(is_valid_utf8(s), reference_utf8(s)) << a << " " << b << " " << c;
        if (a >= 0xF0) {
          s.back() = '\x7f';
          ASSERT_EQ(is_valid_utf8(s), reference_utf8(s)) << a << " " << b << " " << c;
        }
      }
}

TEST(TextEncoding, ToUtf8) {
  const Encoding cp850 = *Encoding::named("CP850");
  struct Case {
    std::string in;
    const Encoding& fallback;
    std::string out;
  } cases[] = {
      {"", Encoding::windows_1252(), ""},
      {"Lakeside, US", Encoding::windows_1252(), "Lakeside, US"},
      {"Z\xc3\xbcrich, CH", Encoding::windows_1252(), "Z\xc3\xbcrich, CH"},  // UTF-8 stays
      {"Z\xfcrich, CH", Encoding::windows_1252(), "Z\xc3\xbcrich, CH"},      // the same town in Windows-1252
      {"Z\x81rich, CH", cp850, "Z\xc3\xbcrich, CH"},                         // and in DOS code page 850
      {"\x80 5 \x84 a\x93", Encoding::windows_1252(), "\xe2\x82\xac 5 \xe2\x80\x9e a\xe2\x80\x9c"},
      {"\x80", Encoding::latin_1(), "\xc2\x80"},
      {"a\x81z", Encoding::windows_1252(), "a\xc2\x81z"},  // unassigned: the control of its number
      {"a\x81z", cp850, "a\xc3\xbcz"},
      // One text, one rule: a stray byte makes the whole text the fallback's,
      // valid sequences and all.
      {"K\xc3\xb6ln \xfc", Encoding::windows_1252(), "K\xc3\x83\xc2\xb6ln \xc3\xbc"},
      {"a\0b"s, Encoding::windows_1252(), "a\0b"s},                                // control bytes pass
  };
  for (const Case& c : cases) EXPECT_EQ(to_utf8(c.in, c.fallback), c.out) << c.in;
}

TEST(TextEncoding, EveryTextComesOutAsUtf8) {
  const Encoding cp437 = *Encoding::named("CP437");
  for (const Encoding* e : {&Encoding::windows_1252(), &Encoding::latin_1(), &cp437})
    for (unsigned a = 0; a < 256; ++a)
      for (unsigned b = 0x80; b < 256; ++b) {
        const std::string s{static_cast<char>(a), static_cast<char>(b)};
        ASSERT_TRUE(is_valid_utf8(to_utf8(s, *e))) << e->name() << " " << a << " " << b;
      }
}

}  // namespace
}  // namespace kestrin
