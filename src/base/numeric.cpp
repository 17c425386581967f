/*
 * Computes and compares Numeric values and gives them their text forms. For + - * two whole
 * operands stay in 64-bit integers, and a result moves to double only when the overflow builtins
 * report that it left the range. The str() forms, layout() and field_text() all end in
 * layout_to(), which asks the short routines first and the exact one only when they cannot decide.
 * Reading follows the same pattern in val(), and read_field() then puts the field's own width and
 * decimals on the value.
 */
#include "base/numeric.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "base/numeric_exact.h"
#include "base/numeric_fast.h"

namespace kestrin {

namespace {

constexpr int kDefaultWidth = 10;
constexpr int kMaxDisplayWidth = 90;
constexpr int kDivisionDecimals = 2;
constexpr double kTwoTo63 = 9223372036854775808.0;

bool is_layout_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// A whole result that left the 64-bit range: a decimal with 0 decimals.
Numeric overflowed(double v) { return decimal(v, 0); }

// Three-way exact comparison of a whole number with a double: -1, 0, 1, or
// std::nullopt when b is NaN.
std::optional<int> compare_exact(std::int64_t a, double b) {
  if (std::isnan(b)) return std::nullopt;
  // Both range tests must come before the cast below, which is undefined for a double outside 64
  // bits. 2^63 itself is already too large, while -2^63 still fits, hence >= here and < in the
  // next test.
  if (b >= kTwoTo63) return -1;
  if (b < -kTwoTo63) return 1;
  const double t = std::trunc(b);  // |t| < 2^63 or t == -2^63: fits exactly
  const auto ti = static_cast<std::int64_t>(t);
  if (a != ti) return a < ti ? -1 : 1;
  // Truncation goes toward zero, so the sign of the remainder decides: for a = -2 and b = -2.5, t
  // is -2 and frac is -0.5, which makes a the greater.
  const double frac = b - t;
  if (frac == 0.0) return 0;
  return frac > 0.0 ? -1 : 1;
}

std::optional<int> compare(const Numeric& a, const Numeric& b) {
  // Compared as integers, since beyond 2^53 neighbouring whole numbers can become the same double.
  if (a.is_whole() && b.is_whole()) return a.whole == b.whole ? 0 : (a.whole < b.whole ? -1 : 1);
  if (a.is_whole()) return compare_exact(a.whole, b.decimal);
  if (b.is_whole()) {
    const auto c = compare_exact(b.whole, a.decimal);
    if (!c) return std::nullopt;
    // The operands were swapped for compare_exact, so its answer is reversed.
    return -*c;
  }
  if (std::isnan(a.decimal) || std::isnan(b.decimal)) return std::nullopt;
  if (a.decimal == b.decimal) return 0;
  return a.decimal < b.decimal ? -1 : 1;
}

int decimals_of(const Numeric& x) { return x.is_whole() ? 0 : std::max(0, x.decimals); }

std::string laid_out_or_asterisks(const Numeric& x, int size, int d) {
  std::string text(static_cast<std::size_t>(std::max(0, size)), ' ');
  if (!layout_to(x, size, d, text.data())) text.assign(text.size(), '*');
  return text;
}

}  // namespace

Numeric operator+(const Numeric& a, const Numeric& b) {
  if (a.is_whole() && b.is_whole()) {
    std::int64_t r = 0;
    if (__builtin_add_overflow(a.whole, b.whole, &r)) return overflowed(a.value() + b.value());
    return whole(r);
  }
  return decimal(a.value() + b.value(), std::max(decimals_of(a), decimals_of(b)));
}

Numeric operator-(const Numeric& a, const Numeric& b) {
  if (a.is_whole() && b.is_whole()) {
    std::int64_t r = 0;
    if (__builtin_sub_overflow(a.whole, b.whole, &r)) return overflowed(a.value() - b.value());
    return whole(r);
  }
  return decimal(a.value() - b.value(), std::max(decimals_of(a), decimals_of(b)));
}

Numeric operator*(const Numeric& a, const Numeric& b) {
  if (a.is_whole() && b.is_whole()) {
    std::int64_t r = 0;
    if (__builtin_mul_overflow(a.whole, b.whole, &r)) return overflowed(a.value() * b.value());
    return whole(r);
  }
  return decimal(a.value() * b.value(), decimals_of(a) + decimals_of(b));
}

Numeric operator/(const Numeric& a, const Numeric& b) {
  if (b.value() == 0.0) return whole(0);
  return decimal(a.value() / b.value(), kDivisionDecimals);
}

Numeric operator-(const Numeric& a) {
  Numeric n = a;
  if (a.is_whole()) {
    // The lowest 64-bit value has no positive counterpart; negating it would overflow, so 2^63 is
    // returned as a decimal.
    if (a.whole == std::numeric_limits<std::int64_t>::min()) return decimal(kTwoTo63, 0, a.width);
    n.whole = -a.whole;
  } else {
    n.decimal = -a.decimal;
  }
  return n;
}

bool equal_mixed(const Numeric& a, const Numeric& b) {
  const auto c = compare(a, b);
  return c && *c == 0;
}

bool less_mixed(const Numeric& a, const Numeric& b) {
  const auto c = compare(a, b);
  return c && *c < 0;
}

std::string str(const Numeric& x) {
  const int w = std::clamp(x.width, 0, kMaxDisplayWidth);
  const int d = decimals_of(x);
  // The width counts only positions before the point: width 10 with 2 decimals gives 10 + 1 + 2 =
  // 13 positions.
  return laid_out_or_asterisks(x, d == 0 ? w : w + 1 + d, d);
}

std::string str(const Numeric& x, int w) { return laid_out_or_asterisks(x, w <= 0 ? kDefaultWidth : w, 0); }

std::string str(const Numeric& x, int w, int d) {
  const int size = w <= 0 ? kDefaultWidth : w;
  return laid_out_or_asterisks(x, size, size == 1 ? 0 : std::max(0, d));
}

bool layout_to(const Numeric& x, int size, int decimals, char* out) {
  if (size < 1) return false;
  const int d = std::max(0, decimals);
  if (x.is_whole()) return layout_whole_to(x.whole, size, d, out);
  switch (layout_decimal_to(x.decimal, size, d, out)) {
    case FastLayout::Fits:
      return true;
    case FastLayout::DoesNotFit:
      return false;
    case FastLayout::Unsure:
      break;
  }
  const std::optional<std::string> text = exact_layout(x, size, d);
  if (!text) return false;
  // Copied only after success, so out stays untouched on failure; the exact text is exactly `size`
  // characters long.
  std::memcpy(out, text->data(), static_cast<std::size_t>(size));
  return true;
}

std::optional<std::string> layout(const Numeric& x, int size, int decimals) {
  if (size < 1) return std::nullopt;
  // Written in place: the text is never copied.
  std::optional<std::string> text(std::in_place, static_cast<std::size_t>(size), ' ');
  if (!layout_to(x, size, decimals, text->data())) text.reset();
  return text;
}

std::string_view ltrim_view(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size() && is_layout_blank(s[i])) ++i;
  return s.substr(i);
}

std::string ltrim(std::string_view s) { return std::string(ltrim_view(s)); }

std::string_view trim_view(std::string_view s) {
  // Padded fields end in long runs of blanks: eight at a time first.
  constexpr std::uint64_t kBlanks = 0x2020202020202020ULL;
  std::size_t n = s.size();
  for (std::uint64_t w = 0; n >= 8; n -= 8) {
    std::memcpy(&w, s.data() + n - 8, 8);
    // A block with any other character is left to the byte loop. "abc" and 17 blanks: n goes 20,
    // 12, 4 by blocks, then 3.
    if (w != kBlanks) break;
  }
  while (n > 0 && s[n - 1] == ' ') --n;
  return s.substr(0, n);
}

std::string trim(std::string_view s) { return std::string(trim_view(s)); }

// The trailing end loses only blanks, so a tab there stops the trimming and stays.
std::string alltrim(std::string_view s) { return std::string(ltrim_view(trim_view(s))); }

Numeric val(std::string_view s) {
  if (std::optional<Numeric> n = val_briefly(s)) return *n;
  return exact_val(s);
}

Numeric round0(const Numeric& x) {
  // Rebuilt rather than returned, so the width goes back to the default.
  if (x.is_whole()) return whole(x.whole);
  const double v = x.decimal;
  if (v == 0.0) return whole(0);
  double y = v * 10.0;
  // 2.5 becomes 25, then 30, then 3; 2.4 becomes 24, 29, 2.9 and truncates to 2. The factor below
  // lifts a quotient just under a whole number, such as 2.9999999999999996, to 3 before the
  // truncation.
  y += v > 0.0 ? 5.0 : -5.0;
  y /= 10.0;
  y *= 1.0 + std::ldexp(1.0, -52);
  y = std::trunc(y);
  // Written as a negated range test so that a NaN, which fails both comparisons, also skips the
  // cast.
  if (!(y >= -kTwoTo63 && y < kTwoTo63)) return decimal(y, 0);  // beyond 64 bits, or not finite
  return whole(static_cast<std::int64_t>(y));
}

Numeric log(const Numeric& x) {
  const double v = x.value();
  if (v <= 0.0) return decimal(-std::numeric_limits<double>::infinity(), 2);
  return decimal(std::log(v), 2);
}

Numeric sqrt(const Numeric& x) {
  const double v = x.value();
  if (v <= 0.0) return decimal(0.0, 2);
  return decimal(std::sqrt(v), 2);
}

Numeric abs(const Numeric& x) {
  if (x.is_whole()) {
    // Returned as it is, width included; the other branches take the default width.
    if (x.whole >= 0) return x;
    if (x.whole == std::numeric_limits<std::int64_t>::min()) return decimal(kTwoTo63, 0);
    return whole(-x.whole);
  }
  return decimal(std::fabs(x.decimal), x.decimals);
}

std::optional<std::string> field_text(const Numeric& x, int len, int dec) { return layout(x, len, dec); }

Numeric read_field(std::string_view text, int len, int dec) {
  const Numeric v = val(text);
  Numeric n;
  if (dec > 0) {
    n = decimal(v.value(), dec);
    // Set directly, not through decimal(), which would replace a width of 0 or less by the
    // default. N(8,2) gives 8 - 2 - 1 = 5.
    n.width = len - dec - 1;
  } else if (!v.is_whole() || text.find('.') != std::string_view::npos) {
    n = decimal(v.value(), 0);
    n.width = len;
  } else {
    n = v;
    n.width = len;
  }
  return n;
}

}  // namespace kestrin
