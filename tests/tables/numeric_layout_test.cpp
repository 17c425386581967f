// The layout of decimal numbers against a plain reference of its rule: the
// exact decimal expansion of the double (the long fixed rendering), read to
// 16 significant digits, rounded half away from zero, a 4 followed by 9s up
// to the 16th significant digit and a 17th digit of 2 or more counting as 5.
// The program takes a shorter road to the same digits for most values; this
// walks both over values of every magnitude the fields meet and beyond.
#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>

#include "base/numeric.h"

namespace kestrin {
namespace {

std::optional<std::string> reference(double v, int size, int d) {
  const double a = std::fabs(v);
  std::string exact;
  {
    int e = 0;
    const double f = std::frexp(a, &e);
    int precision = 0;
    if (a != 0.0) {
      auto m = static_cast<std::uint64_t>(std::ldexp(f, 53));
      int zeros = 0;
      while ((m & 1u) == 0) m >>= 1, ++zeros;
      precision = std::max(0, 53 - e - zeros);
    }
    static char buf[1400];
    auto res = std::to_chars(buf, buf + sizeof buf, a, std::chars_format::fixed, precision);
    exact.assign(buf, res.ptr);
  }
  std::string integer = exact.substr(0, exact.find('.'));
  std::string fraction = exact.find('.') == std::string::npos ? "" : exact.substr(exact.find('.') + 1);
  std::string digits = integer + fraction;  // position i: integer digits first
  const std::size_t first = digits.find_first_not_of('0');
  // Digit at position i as read: 0 beyond the 16th significant one.
  auto read = [&](std::size_t i) -> int {
    if (i >= digits.size() || first == std::string::npos) return 0;
    if (i >= first + 16) return 0;
    return digits[i] - '0';
  };
  auto raw = [&](std::size_t i) -> int { return i < digits.size() ? digits[i] - '0' : 0; };
  const std::size_t shown = integer.size() + static_cast<std::size_t>(d);
  std::string text;
  for (std::size_t i = 0; i < shown; ++i) text += static_cast<char>('0' + read(i));
  bool up = read(shown) >= 5;
  if (!up && read(shown) == 4 && first != std::string::npos && shown < first + 16 &&
      text.find_first_not_of('0') != std::string::npos) {
    bool nines = true;
    for (std::size_t i = shown + 1; i < first + 16; ++i) nines = nines && raw(i) == 9;
    up = nines && raw(first + 16) >= 2;
  }
  if (up) {
    std::size_t i = text.size();
    while (i > 0 && text[i - 1] == '9') text[--i] = '0';
    if (i > 0) ++text[i - 1];
    else text.insert(text.begin(), '1');
  }
  std::string int_part = text.substr(0, text.size() - static_cast<std::size_t>(d));
  std::size_t nz = int_part.find_first_not_of('0');
  int_part = nz == std::string::npos ? "0" : int_part.substr(nz);
  const bool negative = std::signbit(v) && text.find_first_not_of('0') != std::string::npos;
  std::string body;
  if (negative) body += '-';
  body += int_part;
  if (d > 0) {
    body += '.';
    body += text.substr(text.size() - static_cast<std::size_t>(d));
  }
  if (static_cast<int>(body.size()) > size) return std::nullopt;
  return std::string(static_cast<std::size_t>(size) - body.size(), ' ') + body;
}

TEST(DecimalLayout, AgreesWithTheRuleOverEveryMagnitude) {
  std::uint64_t state = 6;
  auto next = [&state] {
    std::uint64_t z = (state += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
  };
  int checked = 0;
  for (int i = 0; i < 200000; ++i) {
    const std::uint64_t r = next();
    const double mantissa = static_cast<double>(r >> 11) * 0x1.0p-53;
    const int exponent = static_cast<int>(next() % 44) - 26;  // 1e-26 .. 1e17
    double v = mantissa * std::pow(10.0, exponent);
    if (r & 1) v = -v;
    // Now and then a value on a rounding edge: k + 0.5 in the last place shown.
    const int d = static_cast<int>(next() % 7);
    if (i % 5 == 0) v = (std::floor(v * std::pow(10.0, d)) + 0.5) / std::pow(10.0, d);
    const std::optional<std::string> want = reference(v, 24, d);
    const std::optional<std::string> got = layout(decimal(v, d), 24, d);
    ASSERT_EQ(got, want) << "value " << v << " with " << d << " decimals";
    ++checked;
  }
  EXPECT_EQ(checked, 200000);
}

// The edges of the rule itself, worked by hand.
TEST(DecimalLayout, RoundingEdges) {
  struct Case {
    double v;
    int d;
    const char* text;
  } cases[] = {
      {8.995, 2, "      9.00"},      // a double just below 8.995 still shows 9.00
      {1.005, 2, "      1.01"},      // likewise
      {0.125, 2, "      0.13"},      // an exact half goes up
      {-0.125, 2, "     -0.13"},     // away from zero
      {-0.001, 2, "      0.00"},      // no sign on a zero shown
      {2.675, 2, "      2.68"},
      {1e-22, 5, "   0.00000"},      // far below the shorter road
      {123456789.123456789, 3, "123456789.123"},
  };
  for (const Case& c : cases) {
    const std::size_t width = std::string(c.text).size();
    EXPECT_EQ(layout(decimal(c.v, c.d), static_cast<int>(width), c.d), std::optional<std::string>(c.text)) << c.v;
  }
}

}  // namespace
}  // namespace kestrin
