#include "base/numeric_fast.h"

#include <array>
#include <bit>
#include <cstring>

namespace kestrin {

namespace {

__extension__ typedef unsigned __int128 Wide;

constexpr int kMostDecimals = 19;      // the decimals fit 64 bits
constexpr int kMostProductPower = 22;  // m * 10^22 < 2^53 * 2^74 stays within 128 bits
constexpr int kMostTextDigits = 18;    // any 18 digits fit 64 bits, with a sign
constexpr int kMostExactPower = 22;    // 10^22 is the largest power of ten a double holds
constexpr std::uint64_t kTwoTo53 = std::uint64_t{1} << 53;

constexpr std::array<std::uint64_t, 20> kPow10 = [] {
  std::array<std::uint64_t, 20> p{};
  p[0] = 1;
  for (std::size_t i = 1; i < p.size(); ++i) p[i] = p[i - 1] * 10;
  return p;
}();

constexpr std::array<Wide, kMostProductPower + 1> kPow10Wide = [] {
  std::array<Wide, kMostProductPower + 1> p{};
  p[0] = 1;
  for (std::size_t i = 1; i < p.size(); ++i) p[i] = p[i - 1] * 10;
  return p;
}();

constexpr std::array<double, kMostExactPower + 1> kPow10Double = [] {
  std::array<double, kMostExactPower + 1> p{};
  p[0] = 1.0;
  for (std::size_t i = 1; i < p.size(); ++i) p[i] = p[i - 1] * 10.0;  // exact up to 10^22
  return p;
}();

constexpr std::array<char, 200> kDigitPairs = [] {
  std::array<char, 200> p{};
  for (int i = 0; i < 100; ++i) {
    p[static_cast<std::size_t>(2 * i)] = static_cast<char>('0' + i / 10);
    p[static_cast<std::size_t>(2 * i + 1)] = static_cast<char>('0' + i % 10);
  }
  return p;
}();

bool is_layout_blank(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}
bool is_digit(char c) {
  return c >= '0' && c <= '9';
}

// Writes the decimal digits of v (no leading zeros, "0" for 0) so that they
// end just before `end`; returns where they start.
char* digits_before(std::uint64_t v, char* end) {
  while (v >= 100) {
    const std::uint64_t pair = v % 100;
    v /= 100;
    end -= 2;
    std::memcpy(end, &kDigitPairs[2 * pair], 2);
  }
  if (v >= 10) {
    end -= 2;
    std::memcpy(end, &kDigitPairs[2 * v], 2);
  } else {
    *--end = static_cast<char>('0' + v);
  }
  return end;
}

// Fills p[0..n) with c: the runs of blanks and zeros are short, and up to
// 16 of them two overlapping word stores beat a call.
void fill(char* p, int n, char c) {
  const std::uint64_t word = 0x0101010101010101ULL * static_cast<unsigned char>(c);
  if (n > 16) {
    std::memset(p, c, static_cast<std::size_t>(n));
  } else if (n >= 8) {
    std::memcpy(p, &word, 8);
    std::memcpy(p + n - 8, &word, 8);
  } else if (n >= 4) {
    const auto half = static_cast<std::uint32_t>(word);
    std::memcpy(p, &half, 4);
    std::memcpy(p + n - 4, &half, 4);
  } else if (n > 0) {
    p[0] = c;
    p[n / 2] = c;
    p[n - 1] = c;
  }
}

// Places the integer part and the d decimals (a number below 10^d)
// right-aligned in `size` positions, "-" directly before the integer digits
// (a lone 0 when the integer part is 0). Writes only when the integer digits
// and the sign fit the positions before the point.
bool place(bool negative, std::uint64_t integer, std::uint64_t decimals, int size, int d, char* out) {
  const int room = (d > 0 ? size - d - 1 : size) - (negative ? 1 : 0);
  if (room < 1 || (room < 20 && integer >= kPow10[static_cast<std::size_t>(room)])) return false;
  fill(out, size, ' ');
  char* o = out + size;
  if (d > 0) {
    int left = d;
    for (; left >= 2; left -= 2) {
      o -= 2;
      std::memcpy(o, &kDigitPairs[2 * (decimals % 100)], 2);
      decimals /= 100;
    }
    if (left == 1) *--o = static_cast<char>('0' + decimals);
    *--o = '.';
  }
  o = digits_before(integer, o);
  if (negative) o[-1] = '-';
  return true;
}

// A shown value counted in units of the last of d decimals (below 10^19).
bool place_units(bool negative, std::uint64_t units, int size, int d, char* out) {
  const std::uint64_t unit = kPow10[static_cast<std::size_t>(d)];
  return place(negative, units / unit, units % unit, size, d, out);
}

FastLayout answer(bool fits) {
  return fits ? FastLayout::Fits : FastLayout::DoesNotFit;
}

FastLayout zero_text(int size, int d, char* out) {
  return answer(place(false, 0, 0, size, d, out));
}

}  // namespace

bool layout_whole_to(std::int64_t v, int size, int d, char* out) {
  const bool negative = v < 0;
  const std::uint64_t magnitude =
      negative ? 0 - static_cast<std::uint64_t>(v) : static_cast<std::uint64_t>(v);
  return place(negative, magnitude, 0, size, d, out);
}

FastLayout layout_decimal_to(double v, int size, int d, char* out) {
  if (d > kMostDecimals) return FastLayout::Unsure;
  const auto bits = std::bit_cast<std::uint64_t>(v);
  const bool sign = (bits >> 63) != 0;
  const int biased = static_cast<int>((bits >> 52) & 0x7ff);
  const std::uint64_t fraction_bits = bits & ((std::uint64_t{1} << 52) - 1);
  if (biased == 0x7ff) return FastLayout::DoesNotFit;  // not finite
  // Zero, and the subnormals (below 1e-307): every digit shown is 0.
  if (biased == 0) return zero_text(size, d, out);

  // |v| = m / 2^s = f * 2^e with f in [0.5, 1), so 10^low <= |v| < 10^(low + 2).
  const std::uint64_t m = fraction_bits | (std::uint64_t{1} << 52);
  const int e = biased - 1022;
  const int s = 53 - e;
  const int low = ((e - 1) * 78913) >> 18;  // floor((e - 1) * log10(2)), exact for |e| < 1650
  // Below 10^-(d+1) the rounding digit and every shown digit are 0.
  if (low + 2 <= -(d + 1)) return zero_text(size, d, out);

  // Most values: below 10^(15-d) the shown digits and the rounding digit
  // are at most 16 significant ones, those of the integer part and of
  // floor(fraction * 10^(d+1)); only a rounding 4 needs the digits after it.
  if (s > 0 && s < 128 && low + 1 <= 14 - d) {
    std::uint64_t integer = s < 64 ? m >> s : 0;
    const std::uint64_t fraction = s < 64 ? m & ((std::uint64_t{1} << s) - 1) : m;
    const auto digits = static_cast<std::uint64_t>(
        (static_cast<Wide>(fraction) * kPow10Wide[static_cast<std::size_t>(d + 1)]) >> s);
    const auto rounding = static_cast<int>(digits % 10);
    std::uint64_t decimals = digits / 10;
    if (rounding != 4 || (integer == 0 && decimals == 0)) {
      if (rounding >= 5 && ++decimals == kPow10[static_cast<std::size_t>(d)]) {
        decimals = 0;
        ++integer;
      }
      return answer(place(sign && (integer != 0 || decimals != 0), integer, decimals, size, d, out));
    }
  }

  // The first 17 significant digits, truncated: floor(|v| * 10^(16 - low)),
  // one digit too many when |v| >= 10^(low + 1).
  const int p = 16 - low;
  std::uint64_t s17 = 0;
  if (s > 0) {  // then |v| < 2^52 and p >= 1
    if (p > kMostProductPower) return FastLayout::Unsure;
    s17 = static_cast<std::uint64_t>((static_cast<Wide>(m) * kPow10Wide[static_cast<std::size_t>(p)]) >> s);
  } else {
    // A whole number of 2^52 or more, then -2 <= p <= 1; 2^64 and beyond
    // go the exact way.
    if (-s > 11) return FastLayout::Unsure;
    const std::uint64_t integer = m << -s;
    s17 = p >= 0 ? integer * kPow10[static_cast<std::size_t>(p)]
                 : integer / kPow10[static_cast<std::size_t>(-p)];
  }
  int exponent = low;  // of the first significant digit
  if (s17 >= kPow10[17]) {
    s17 /= 10;
    ++exponent;
  }
  // The value read to 16 significant digits is s16 * 10^(exponent - 15); in
  // units of the last decimal that is s16 * 10^k.
  const std::uint64_t s16 = s17 / 10;
  const auto digit17 = static_cast<int>(s17 % 10);
  const int k = exponent - 15 + d;
  if (k >= d) {  // a whole number (at most |v|, so within 64 bits)
    return answer(place(sign, s16 * kPow10[static_cast<std::size_t>(k - d)], 0, size, d, out));
  }
  if (k >= 0) {  // nothing to round
    const std::uint64_t unit = kPow10[static_cast<std::size_t>(d - k)];
    return answer(place(sign, s16 / unit, (s16 % unit) * kPow10[static_cast<std::size_t>(k)], size, d, out));
  }

  const int dropped = -k;  // digits of s16 not shown; the first of them rounds
  std::uint64_t shown = 0;
  if (dropped <= 16) {  // else even the rounding digit is a leading 0
    const std::uint64_t unit = kPow10[static_cast<std::size_t>(dropped - 1)];
    const std::uint64_t above = s16 / unit;
    const auto rounding = static_cast<int>(above % 10);
    shown = above / 10;
    // A 4 followed by 9s up to the 16th significant digit and a 17th of 2
    // or more stands for a 5 the double could not hold.
    const bool up = rounding >= 5 || (rounding == 4 && shown != 0 && s16 % unit == unit - 1 && digit17 >= 2);
    if (up) ++shown;
  }
  return answer(place_units(sign && shown != 0, shown, size, d, out));
}

std::optional<Numeric> val_briefly(std::string_view s) {
  const char* c = s.data();
  const char* const end = c + s.size();
  while (c < end && is_layout_blank(*c)) ++c;
  bool negative = false;
  if (c < end && (*c == '-' || *c == '+')) negative = *c++ == '-';
  const char* const body = c;
  // The digits as one number, the point left out; leading zeros count among
  // the digits, and more digits than 64 bits hold go the exact way.
  std::uint64_t mantissa = 0;
  while (c < end && is_digit(*c)) mantissa = mantissa * 10 + static_cast<unsigned>(*c++ - '0');
  const char* point = nullptr;
  if (c < end && *c == '.') {
    point = c++;
    while (c < end && is_digit(*c)) mantissa = mantissa * 10 + static_cast<unsigned>(*c++ - '0');
  }
  const std::ptrdiff_t length = c - body;
  if (length - (point != nullptr ? 1 : 0) > kMostTextDigits) return std::nullopt;

  if (point == nullptr) {
    const auto magnitude = static_cast<std::int64_t>(mantissa);
    Numeric n = whole(negative ? -magnitude : magnitude);
    if (!s.empty() && s.size() <= 10) n.width = static_cast<int>(s.size());
    return n;
  }
  if (length == 1) return decimal(0.0, 0);  // a lone "."
  // As there are at most 18 digits, 10^decimals is a double.
  const auto decimals = static_cast<int>(c - point - 1);
  static_assert(kMostTextDigits <= kMostExactPower);
  if (mantissa > kTwoTo53) return std::nullopt;
  // Both operands are exact, so the quotient is the correctly rounded value.
  const double v = static_cast<double>(mantissa) / kPow10Double[static_cast<std::size_t>(decimals)];
  return decimal(negative ? -v : v, decimals);
}

}  // namespace kestrin
