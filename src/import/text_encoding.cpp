/*
 * Converts a file's bytes to UTF-8 through iconv, and tests texts for valid UTF-8. Input named as
 * UTF-8 comes back as it is, less a byte order mark and without being tested; valid_utf8 is a
 * separate check. Other input runs through one conversion loop with a growing buffer, and an
 * unknown encoding or undecodable bytes throw ImportError.
 */
#include "import/text_encoding.h"

#include <iconv.h>

#include <algorithm>
#include <cstdint>
#include <cerrno>
#include <string>

#include "import/import_error.h"

namespace kestrin::import {

namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

bool is_utf8_name(const std::string& encoding) {
  const std::string e = lower(encoding);
  return e.empty() || e == "utf-8" || e == "utf8";
}

void drop_byte_order_mark(std::string& text) {
  if (std::string_view(text).substr(0, kByteOrderMark.size()) == kByteOrderMark) text.erase(0, kByteOrderMark.size());
}

// Owns the iconv descriptor, so that it is closed when to_utf8 throws as well. Copying is deleted
// because two owners would close it twice.
class Converter {
 public:
  explicit Converter(iconv_t cd) : cd_(cd) {}
  ~Converter() { iconv_close(cd_); }
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;
  iconv_t get() const { return cd_; }

 private:
  iconv_t cd_;
};

}  // namespace

std::string to_utf8(std::string bytes, const std::string& encoding, const std::string& file) {
  if (is_utf8_name(encoding)) {
    drop_byte_order_mark(bytes);
    return bytes;
  }
  iconv_t cd = iconv_open("UTF-8", encoding.c_str());
  if (cd == reinterpret_cast<iconv_t>(-1))
    throw ImportError{"", 0,
                      "unknown encoding " + shown(encoding) +
                          " (give an iconv name such as latin1, cp1252 or utf-16; `iconv -l` lists them)"};
  Converter converter(cd);
  std::string out;
  // A first guess that may be too small: 20 bytes get room for 56, but 20 euro signs in cp1252
  // need 60, so iconv reports E2BIG and the buffer doubles to 112.
  out.resize(bytes.size() * 2 + 16);
  char* in = bytes.data();
  std::size_t in_left = bytes.size();
  std::size_t done = 0;
  for (;;) {
    // Computed anew on each pass, because resize can move the buffer; in and in_left carry over,
    // so the conversion resumes where it stopped.
    char* to = out.data() + done;
    std::size_t out_left = out.size() - done;
    const std::size_t r = iconv(converter.get(), in_left > 0 ? &in : nullptr, &in_left, &to, &out_left);
    done = out.size() - out_left;
    if (r != static_cast<std::size_t>(-1)) {
      if (in_left == 0) break;
      continue;
    }
    if (errno == E2BIG) {
      out.resize(out.size() * 2);
      continue;
    }
    // EILSEQ or EINVAL: bytes that are no text of this encoding (or cut).
    const std::size_t at = static_cast<std::size_t>(in - bytes.data());
    const std::size_t line = 1 + static_cast<std::size_t>(std::count(bytes.begin(), bytes.begin() + at, '\n'));
    throw ImportError{file, line, "bytes that are not " + encoding + " text (give the file's encoding with --encoding)"};
  }
  out.resize(done);
  // Done after the conversion, when a mark that iconv passed through has become the three UTF-8
  // bytes.
  drop_byte_order_mark(out);
  return out;
}

bool valid_utf8(std::string_view text) {
  const auto* s = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t n = text.size();
  std::size_t i = 0;
  while (i < n) {
    // Plain ASCII eight bytes at a time.
    while (i + 8 <= n) {
      std::uint64_t w;
      // A copy, because s + i may be unaligned for a 64-bit read; the mask then tests the top bit
      // of all eight bytes at once.
      __builtin_memcpy(&w, s + i, 8);
      if ((w & 0x8080808080808080ULL) != 0) break;
      i += 8;
    }
    if (i >= n) break;
    const unsigned char c = s[i];
    if (c < 0x80) {
      ++i;
      continue;
    }
    std::size_t len;
    std::uint32_t cp;
    // C0 and C1 could only begin overlong forms, and 80 to BF are continuation bytes, so none of
    // them may begin a character.
    if (c >= 0xC2 && c <= 0xDF) {
      len = 2;
      cp = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
      len = 3;
      cp = c & 0x0F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      len = 4;
      cp = c & 0x07;
    } else {
      return false;
    }
    if (i + len > n) return false;
    for (std::size_t k = 1; k < len; ++k) {
      if ((s[i + k] & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (s[i + k] & 0x3F);
    }
    // Well-formed bytes can still give a forbidden value: E0 80 AF decodes to 0x2F, which is
    // overlong, ED A0 80 to the surrogate 0xD800, and F4 90 80 80 to 0x110000, beyond Unicode.
    if ((len == 3 && cp < 0x800) || (len == 4 && (cp < 0x10000 || cp > 0x10FFFF)) || (cp >= 0xD800 && cp <= 0xDFFF))
      return false;
    i += len;
  }
  return true;
}

}  // namespace kestrin::import
