// Fuzz check: VAL of any text, and any text read as an N(len,dec) field and
// stored back. The first two input bytes choose len and dec, the rest is
// the text.
//
// Properties:
// - VAL's value equals the C library's reading (strtod) of the prefix VAL
//   takes (blanks, tabs, CR, LF skipped; sign; digits with at most one
//   "."); it is whole exactly when there is no "." and the digits fit 64
//   bits, with the width of the text when that has 1 to 10 characters, the
//   default width otherwise; a decimal has as many decimals as digits after
//   the point. (Below the smallest normal double either 0 or the C
//   library's value is sound.)
// - read_field gives VAL's value with the kind, width and decimals of the
//   field's rules.
// - A field text laid out for that value is exactly len long; when it shows
//   at most 15 significant digits, reading it back and storing it again
//   gives the same text, and the value read back is the value rounded to
//   dec decimals.
// - A whole number comes back exactly from its STR text.
#pragma once

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include "base/numeric.h"

namespace kestrin::fuzz {

namespace numeric_detail {

inline bool layout_blank(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// The sign and the digits (with at most one ".") that VAL reads.
struct Prefix {
  bool negative = false;
  std::string body;
  bool point = false;
};

inline Prefix prefix_of(std::string_view s) {
  Prefix p;
  std::size_t i = 0;
  while (i < s.size() && layout_blank(s[i])) ++i;
  if (i < s.size() && (s[i] == '-' || s[i] == '+')) p.negative = s[i++] == '-';
  for (; i < s.size(); ++i) {
    if (s[i] == '.' && !p.point) {
      p.point = true;
    } else if (s[i] < '0' || s[i] > '9') {
      break;
    }
    p.body += s[i];
  }
  return p;
}

inline std::string val_problem(std::string_view s) {
  const Prefix p = prefix_of(s);
  const Numeric v = val(s);
  const bool digits = p.body.find_first_of("0123456789") != std::string::npos;
  const double ref = digits ? std::strtod(((p.negative ? "-" : "") + p.body).c_str(), nullptr) : 0.0;
  const bool tiny = ref == 0.0 || std::fpclassify(ref) == FP_SUBNORMAL;
  if (!(v.value() == ref || (tiny && v.value() == 0.0))) return "VAL's value differs from strtod's";

  std::int64_t exact = 0;
  bool fits = true;
  if (!p.point && digits) {
    const std::string t = (p.negative ? "-" : "") + p.body;
    fits = std::from_chars(t.data(), t.data() + t.size(), exact).ec == std::errc();
  }
  if (v.is_whole() != (!p.point && fits)) return "VAL gives the wrong kind";
  if (v.is_whole()) {
    if (v.whole != exact) return "VAL's whole number is not exact";
    const int width = !s.empty() && s.size() <= 10 ? static_cast<int>(s.size()) : default_whole_width(exact);
    if (v.width != width) return "VAL's whole number has the wrong width";
  } else {
    const std::size_t point = p.body.find('.');
    const int decimals = point == std::string::npos ? 0 : static_cast<int>(p.body.size() - point - 1);
    if (v.decimals != decimals) return "VAL's decimal has the wrong decimals";
  }
  return "";
}

// Digits of a field text from its first significant one to its end.
inline int shown_significant(std::string_view t) {
  const std::size_t first = t.find_first_of("123456789");
  if (first == std::string_view::npos) return 0;
  int n = 0;
  for (std::size_t i = first; i < t.size(); ++i) n += t[i] >= '0' && t[i] <= '9';
  return n;
}

inline std::string field_problem(std::string_view s, int len, int dec) {
  const Numeric v = val(s);
  const Numeric x = read_field(s, len, dec);
  if (!(x.value() == v.value()) && !(std::isnan(x.value()) && std::isnan(v.value())))
    return "read_field's value is not VAL's";
  if (dec > 0) {
    if (x.is_whole() || x.decimals != dec || x.width != len - dec - 1)
      return "read_field of N(len,dec): kind or form";
  } else if (s.find('.') != std::string_view::npos || !v.is_whole()) {
    if (x.is_whole() || x.decimals != 0 || x.width != len)
      return "read_field of N(len) with a point: kind or form";
  } else if (!x.is_whole() || x.width != len) {
    return "read_field of N(len): kind or form";
  }

  const std::optional<std::string> t = field_text(x, len, dec);
  if (!t) {
    if (x.is_whole() && len >= 20) return "a whole number does not fit 20 positions";
    return "";
  }
  if (t->size() != static_cast<std::size_t>(len)) return "a field text is not len long";
  if (!std::isfinite(x.value())) return "a number that is not finite got a field text";
  if (shown_significant(*t) > 15) return "";
  const Numeric back = read_field(*t, len, dec);
  const std::optional<std::string> again = field_text(back, len, dec);
  if (!again || *again != *t) return "a stored field text does not store again as itself";
  const double unit = std::pow(10.0, -std::max(0, dec));
  if (std::fabs(back.value() - x.value()) > 0.5 * unit * (1 + 1e-9) + std::fabs(x.value()) * 1e-15)
    return "the stored value is not the value rounded to the field's decimals";
  return "";
}

inline std::string whole_problem(const Numeric& x) {
  if (!x.is_whole()) return "";
  const Numeric back = val(alltrim(str(x, 25)));
  if (!back.is_whole() || back.whole != x.whole) return "a whole number does not come back from its STR text";
  return "";
}

}  // namespace numeric_detail

inline std::string check_numeric_text(const std::filesystem::path&, std::string_view bytes) {
  namespace d = numeric_detail;
  if (bytes.size() < 2) return "";
  const auto b0 = static_cast<unsigned char>(bytes[0]);
  const auto b1 = static_cast<unsigned char>(bytes[1]);
  // Mostly the widths tables have; now and then up to 255 and decimals
  // beyond the width.
  const int len = b0 < 224 ? 1 + b0 % 24 : 32 + (b0 - 224) * 7;
  const int dec = b1 < 224 ? b1 % (len < 3 ? 1 : len - 1) : b1 - 224;
  const std::string_view text = bytes.substr(2);
  if (std::string p = d::val_problem(text); !p.empty()) return p;
  if (std::string p = d::field_problem(text, len, dec); !p.empty()) return p;
  if (std::string p = d::whole_problem(val(text)); !p.empty()) return p;
  return "";
}

}  // namespace kestrin::fuzz
