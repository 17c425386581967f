/*
 * Turns bytes of uncertain encoding into UTF-8. to_utf8 keeps a text that is_valid_utf8 accepts;
 * otherwise it copies ASCII bytes and looks the others up in an Encoding's table of 128
 * characters, which append_utf8 writes out. Tables are either built in or filled by
 * Encoding::named, which puts each byte value through iconv once, so that reading text later needs
 * no iconv call.
 */
#include "text/text_encoding.h"

#include <iconv.h>

#include <cerrno>
#include <cstdint>

namespace kestrin {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Windows-1252 at 0x80-0x9F, its unassigned bytes as the control characters
// of the same number; above that it is ISO-8859-1.
constexpr char32_t kWindows1252[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  // 80-87
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,  // 88-8F
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90-97
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,  // 98-9F
};

// Index i stands for byte 0x80 + i: byte 0xE9 is at index 0x69 and holds U+00E9.
std::array<char32_t, 128> latin_1_high() {
  std::array<char32_t, 128> high{};
  for (std::size_t i = 0; i < high.size(); ++i) high[i] = static_cast<char32_t>(0x80 + i);
  return high;
}

// The name in capitals without '-' and '_': "latin-1" and "LATIN1" agree.
std::string squeezed(std::string_view name) {
  std::string out;
  for (char c : name) {
    if (c == '-' || c == '_') continue;
    // Plain ASCII arithmetic, so the result does not depend on the locale; "iso_8859-1" becomes
    // "ISO88591".
    out.push_back(c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c);
  }
  return out;
}

// Owns one iconv descriptor and closes it in the destructor. Copying is deleted because two owners
// would close the same descriptor.
class Converter {
 public:
  // iconv_open takes the target first. Naming the byte order gives four bytes a character without
  // a byte order mark, which convert relies on.
  explicit Converter(const std::string& from) : cd_(::iconv_open("UTF-32LE", from.c_str())) {}
  ~Converter() {
    if (ok()) ::iconv_close(cd_);
  }
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;
  // iconv_open reports failure as -1 cast to iconv_t, not as a null pointer.
  bool ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }

  // Undefined costs one table entry, which becomes U+FFFD; NotOneByte makes named refuse the whole
  // encoding.
  enum class Result { Character, Undefined, NotOneByte };
  // Byte b converted on its own, from the initial state.
  Result convert(unsigned char b, char32_t& c) {
    ::iconv(cd_, nullptr, nullptr, nullptr, nullptr);
    char in[1] = {static_cast<char>(b)};
    unsigned char out[16] = {};
    char* in_at = in;
    char* out_at = reinterpret_cast<char*>(out);
    std::size_t in_left = sizeof in;
    std::size_t out_left = sizeof out;
    const std::size_t r = ::iconv(cd_, &in_at, &in_left, &out_at, &out_left);
    // EILSEQ means the byte has no character. Another error, such as EINVAL for the lead byte of a
    // longer sequence, shows that one byte is not enough.
    if (r == static_cast<std::size_t>(-1)) return errno == EILSEQ ? Result::Undefined : Result::NotOneByte;
    // The byte must be used up and give exactly one character; a shift byte that yields nothing is
    // refused here.
    if (in_left != 0 || sizeof out - out_left != 4) return Result::NotOneByte;
    // Lowest byte first: AC 20 00 00 gives U+20AC. The top byte is widened to unsigned before its
    // shift, as a shift by 24 could overflow int.
    c = static_cast<char32_t>(out[0] | (out[1] << 8) | (out[2] << 16) |
                              (static_cast<std::uint32_t>(out[3]) << 24));
    return Result::Character;
  }

 private:
  iconv_t cd_;
};

}  // namespace

const Encoding& Encoding::windows_1252() {
  // Built on the first call and kept until the program ends, so the reference can serve as
  // to_utf8's default argument.
  static const Encoding encoding = [] {
    std::array<char32_t, 128> high = latin_1_high();
    // Only 0x80 to 0x9F are replaced; the entries from 0xA0 on stay as latin_1_high set them.
    for (std::size_t i = 0; i < 32; ++i) high[i] = kWindows1252[i];
    return Encoding("Windows-1252", high);
  }();
  return encoding;
}

const Encoding& Encoding::latin_1() {
  static const Encoding encoding("ISO-8859-1", latin_1_high());
  return encoding;
}

std::optional<Encoding> Encoding::named(std::string_view name) {
  const std::string key = squeezed(name);
  // The squeezed key serves the built-in tables only; iconv is given the name as typed, since its
  // own names may need the hyphens.
  if (key == "WINDOWS1252" || key == "CP1252") return windows_1252();
  if (key == "ISO88591" || key == "LATIN1") return latin_1();
  if (name.empty() || name.find('/') != std::string_view::npos) return std::nullopt;  // no iconv suffixes
  std::string given(name);
  Converter converter(given);
  if (!converter.ok()) return std::nullopt;
  std::array<char32_t, 128> high{};
  for (unsigned b = 0; b < 256; ++b) {
    char32_t c = 0;
    const Converter::Result r = converter.convert(static_cast<unsigned char>(b), c);
    if (b < 0x80) {
      // to_utf8 copies bytes below 0x80 without a lookup, so an encoding that maps one of them
      // elsewhere cannot be used.
      if (r != Converter::Result::Character || c != b) return std::nullopt;
      continue;
    }
    if (r == Converter::Result::NotOneByte) return std::nullopt;
    // Surrogates and values above U+10FFFF are replaced, which keeps the table within what
    // append_utf8 accepts.
    const bool usable = r == Converter::Result::Character && c <= 0x10FFFF && (c < 0xD800 || c > 0xDFFF);
    high[b - 0x80] = usable ? c : kReplacement;
  }
  return Encoding(std::move(given), high);
}

bool is_valid_utf8(std::string_view bytes) {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  const std::size_t n = bytes.size();
  std::size_t i = 0;
  while (i < n) {
    const unsigned char b = p[i];
    if (b < 0x80) {
      ++i;
      continue;
    }
    std::size_t length = 0;
    unsigned char low = 0x80, high = 0xBF;  // the allowed range of the second byte
    // 0xC0 and 0xC1 could only begin overlong forms, so they fall through to the final else, as do
    // stray continuation bytes and 0xF5 upwards.
    if (b >= 0xC2 && b <= 0xDF) {
      length = 2;
    } else if (b >= 0xE0 && b <= 0xEF) {
      length = 3;
      if (b == 0xE0) low = 0xA0;   // no overlong form
      if (b == 0xED) high = 0x9F;  // no surrogate
    } else if (b >= 0xF0 && b <= 0xF4) {
      length = 4;
      if (b == 0xF0) low = 0x90;   // no overlong form
      if (b == 0xF4) high = 0x8F;  // nothing above U+10FFFF
    } else {
      return false;
    }
    // The length is tested first so that p[i + 1] is read only inside the text: E2 82 at the end
    // leaves 2 bytes where 3 are needed. Since i < n, the subtraction cannot wrap.
    if (n - i < length || p[i + 1] < low || p[i + 1] > high) return false;
    for (std::size_t k = 2; k < length; ++k)
      if ((p[i + k] & 0xC0) != 0x80) return false;
    i += length;
  }
  return true;
}

// The lead byte carries the top bits and each later byte six more: U+20AC gives 0xE0 | 2, 0x80 |
// 0x02 and 0x80 | 0x2C, that is E2 82 AC.
void append_utf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

std::string to_utf8(std::string_view bytes, const Encoding& fallback) {
  // One bad byte sends the whole text to the fallback: in Windows-1252, C3 A9 E9 becomes three
  // characters, although C3 A9 alone would have passed as one.
  if (is_valid_utf8(bytes)) return std::string(bytes);
  std::string out;
  // Only a first guess, as a byte may grow to two or three; the string still grows when needed.
  out.reserve(bytes.size() + bytes.size() / 2);
  for (char ch : bytes) {
    const auto b = static_cast<unsigned char>(ch);
    if (b < 0x80)
      out.push_back(ch);
    else
      append_utf8(out, fallback.character(b));
  }
  return out;
}

}  // namespace kestrin
