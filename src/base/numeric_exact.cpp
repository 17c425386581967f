#include "base/numeric_exact.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>

namespace kestrin {

namespace {

constexpr int kSignificantDigits = 16;

bool is_layout_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The exact decimal expansion of a finite, non-negative double: its integer
// digits (at least "0") and all its fraction digits (possibly none).
struct Expansion {
  std::string integer;
  std::string fraction;
};

Expansion expand(double a) {
  // a = m * 2^(e-53) with m a 53-bit integer; without its trailing zero bits
  // the value needs exactly max(0, 53 - e - zeros) fraction digits, so a fixed
  // rendering with that precision is the exact expansion.
  int e = 0;
  const double f = std::frexp(a, &e);
  int precision = 0;
  if (a != 0.0) {
    auto m = static_cast<std::uint64_t>(std::ldexp(f, 53));
    int zeros = 0;
    while ((m & 1u) == 0) {
      m >>= 1;
      ++zeros;
    }
    precision = std::max(0, 53 - e - zeros);
  }
  // At most 309 integer digits, 1074 fraction digits and the point.
  std::array<char, 1400> buf{};
  const auto res = std::to_chars(buf.data(), buf.data() + buf.size(), a,
                                 std::chars_format::fixed, precision);
  const std::string_view text(buf.data(), static_cast<std::size_t>(res.ptr - buf.data()));
  const std::size_t point = text.find('.');
  Expansion out;
  if (point == std::string_view::npos) {
    out.integer = std::string(text);
  } else {
    out.integer = std::string(text.substr(0, point));
    out.fraction = std::string(text.substr(point + 1));
  }
  return out;
}

// The same digits, as far as a layout with d decimals reads them, without
// the long rendering: the integer digits and the fraction digits up to
// d + 1 of them, and on to 17 significant digits when the last is a 4 (or
// to the expansion's end), into
// `digits` (integer digits first; n_int of them). The value is m / 2^s with
// m < 2^53; the fraction digits come from s-bit arithmetic in 128 bits. Only
// for 0 < s <= 120 (2^-67 < a < 2^53) and d <= 24; false otherwise.
constexpr int kBriefDigits = 64;
bool expand_briefly(double a, int d, std::array<char, kBriefDigits>& digits, int& n_all, int& n_int) {
  __extension__ typedef unsigned __int128 Wide;
  if (!(a > 0.0) || d > 24) return false;
  int e = 0;
  const double f = std::frexp(a, &e);
  const int s = 53 - e;
  if (s <= 0 || s > 120) return false;
  const auto m = static_cast<std::uint64_t>(std::ldexp(f, 53));
  const Wide mask = (static_cast<Wide>(1) << s) - 1;
  const auto integer = static_cast<std::uint64_t>(static_cast<Wide>(m) >> s);
  Wide frac = static_cast<Wide>(m) & mask;
  const auto res = std::to_chars(digits.data(), digits.data() + digits.size(), integer);
  n_int = static_cast<int>(res.ptr - digits.data());
  n_all = n_int;
  // Significant digits so far: the integer's unless it is 0.
  int significant = integer == 0 ? 0 : n_int;
  // Past the rounding digit only when it is a 4 (the 9s and the 17th digit
  // may then make it a 5).
  auto more = [&] {
    return n_all - n_int <= d ||
           (digits[static_cast<std::size_t>(n_int + d)] == '4' && significant < kSignificantDigits + 1);
  };
  auto put = [&](int digit) {
    digits[static_cast<std::size_t>(n_all++)] = static_cast<char>('0' + digit);
    if (significant > 0 || digit != 0) ++significant;
  };
  if (s <= 60) {  // frac * 10 stays within 64 bits
    auto small = static_cast<std::uint64_t>(frac);
    const auto small_mask = static_cast<std::uint64_t>(mask);
    while (small != 0 && more()) {
      small *= 10;
      put(static_cast<int>(small >> s));
      small &= small_mask;
    }
    return true;
  }
  while (frac != 0 && more()) {
    frac *= 10;
    put(static_cast<int>(frac >> s));
    frac &= mask;
  }
  return true;
}

// Places the integer text (and the fraction text when d > 0) right-aligned
// in `size` positions, "-" directly before the integer text.
std::optional<std::string> place(bool negative, std::string_view integer, std::string_view fraction, int size,
                                 int d) {
  const int p = d > 0 ? size - d - 1 : size;
  const int need = static_cast<int>(integer.size()) + (negative ? 1 : 0);
  if (need > p) return std::nullopt;
  std::string out(static_cast<std::size_t>(p - need), ' ');
  if (negative) out += '-';
  out += integer;
  if (d > 0) {
    out += '.';
    out += fraction;
  }
  return out;
}

std::optional<std::string> layout_whole(std::int64_t v, int size, int d) {
  const bool negative = v < 0;
  const std::uint64_t magnitude =
      negative ? 0 - static_cast<std::uint64_t>(v) : static_cast<std::uint64_t>(v);
  std::array<char, 24> buf{};
  const auto res = std::to_chars(buf.data(), buf.data() + buf.size(), magnitude);
  const std::string digits(buf.data(), res.ptr);
  return place(negative, digits, std::string(static_cast<std::size_t>(d), '0'), size, d);
}

std::optional<std::string> layout_decimal(double v, int size, int d) {
  if (!std::isfinite(v)) return std::nullopt;
  std::array<char, kBriefDigits> brief;
  int n_all = 0;
  int n_int = 0;
  std::string long_digits;
  std::string_view all;
  if (expand_briefly(std::fabs(v), d, brief, n_all, n_int)) {
    all = std::string_view(brief.data(), static_cast<std::size_t>(n_all));
  } else {
    const Expansion e = expand(std::fabs(v));
    long_digits = e.integer + e.fraction;
    all = long_digits;
    n_all = static_cast<int>(all.size());
    n_int = static_cast<int>(e.integer.size());
  }
  const int shown = n_int + d;  // digits 0 .. shown-1 are shown; digit `shown` rounds

  const std::size_t nz = all.find_first_not_of('0');
  const int first_sig = nz == std::string::npos ? n_all : static_cast<int>(nz);
  const auto significance = [&](int j) { return j - first_sig + 1; };
  const auto exact = [&](int j) { return j < n_all ? all[static_cast<std::size_t>(j)] - '0' : 0; };
  // The expansion read to 16 significant digits: every later digit is 0.
  const auto digit = [&](int j) { return significance(j) > kSignificantDigits ? 0 : exact(j); };

  std::string text(static_cast<std::size_t>(shown), '0');
  bool any_shown = false;
  for (int j = 0; j < shown; ++j) {
    text[static_cast<std::size_t>(j)] = static_cast<char>('0' + digit(j));
    any_shown = any_shown || digit(j) != 0;
  }

  const int r = shown;
  bool up = digit(r) >= 5;
  if (!up && digit(r) == 4 && any_shown && significance(r) <= kSignificantDigits) {
    // A 4 that is followed by 9s up to the 16th significant digit and then
    // by a 17th of 2 or more stands for a 5 the double could not hold.
    bool nines = true;
    for (int j = r + 1; significance(j) <= kSignificantDigits; ++j) nines = nines && exact(j) == 9;
    up = nines && exact(first_sig + kSignificantDigits) >= 2;
  }
  if (up) {
    int j = shown - 1;
    while (j >= 0 && text[static_cast<std::size_t>(j)] == '9') text[static_cast<std::size_t>(j--)] = '0';
    if (j >= 0) {
      ++text[static_cast<std::size_t>(j)];
    } else {
      text.insert(text.begin(), '1');
    }
  }

  const std::size_t int_len = text.size() - static_cast<std::size_t>(d);
  const std::string_view integer = std::string_view(text).substr(0, int_len);  // no leading zeros but a lone one
  const std::string_view fraction = std::string_view(text).substr(int_len);
  const bool all_zero = text.find_first_not_of('0') == std::string::npos;
  return place(std::signbit(v) && !all_zero, integer, fraction, size, d);
}

}  // namespace

std::optional<std::string> exact_layout(const Numeric& x, int size, int decimals) {
  if (size < 1) return std::nullopt;
  const int d = std::max(0, decimals);
  return x.is_whole() ? layout_whole(x.whole, size, d) : layout_decimal(x.decimal, size, d);
}

Numeric exact_val(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size() && is_layout_blank(s[i])) ++i;
  bool negative = false;
  if (i < s.size() && (s[i] == '-' || s[i] == '+')) negative = s[i++] == '-';
  const std::size_t start = i;
  std::size_t point = std::string_view::npos;
  while (i < s.size() && (is_digit(s[i]) || (s[i] == '.' && point == std::string_view::npos))) {
    if (s[i] == '.') point = i;
    ++i;
  }
  const std::string_view body = s.substr(start, i - start);

  if (point == std::string_view::npos) {
    std::int64_t v = 0;
    bool overflow = false;
    for (char c : body) {
      const int digit = c - '0';
      overflow = overflow || __builtin_mul_overflow(v, 10, &v) ||
                 (negative ? __builtin_sub_overflow(v, digit, &v) : __builtin_add_overflow(v, digit, &v));
    }
    if (!overflow) {
      Numeric n = whole(v);
      if (!s.empty() && s.size() <= 10) n.width = static_cast<int>(s.size());
      return n;
    }
  }

  const int decimals = point == std::string_view::npos ? 0 : static_cast<int>(i - point - 1);
  if (body.find_first_not_of('.') == std::string_view::npos) return decimal(0.0, decimals);
  double v = 0.0;
  const auto res = std::from_chars(body.data(), body.data() + body.size(), v, std::chars_format::fixed);
  if (res.ec == std::errc::result_out_of_range) {
    // Beyond the range of a double when a digit before the point is not 0,
    // else below its smallest step.
    const std::size_t int_digits = point == std::string_view::npos ? body.size() : point - start;
    v = body.find_first_not_of("0.") < int_digits ? std::numeric_limits<double>::infinity() : 0.0;
  }
  return decimal(negative ? -v : v, decimals);
}

}  // namespace kestrin
