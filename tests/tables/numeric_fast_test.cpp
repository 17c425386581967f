// The short roads of the number texts against the exact ones: every layout
// the short road writes, and every Numeric its reading gives, must be the
// bytes / the bits of the full expansion and the general reading, over
// seeded random values and texts of the kinds that make rounding and reading
// hard (halves and their neighbours, 4s followed by 9s, powers of ten, 2^53,
// zeros with signs, garbage after the digits).
#include "base/numeric_fast.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

#include "base/numeric.h"
#include "base/numeric_exact.h"
#include "sample/random.h"

namespace kestrin {
namespace {

using sample::Random;

// A whole number in [lo, hi].
int between(Random& rnd, int lo, int hi) { return lo + rnd.below(hi - lo + 1); }

double parse(const std::string& text) {
  double v = 0.0;
  std::from_chars(text.data(), text.data() + text.size(), v);
  return v;
}

std::string digits(Random& rnd, int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += static_cast<char>('0' + rnd.below(10));
  return s;
}

// Values of the kinds the layout rule has edges for.
double hard_value(Random& rnd, int d) {
  const double p10d = std::pow(10.0, d);
  switch (rnd.below(10)) {
    case 0:  // a half in the last place shown, and its neighbours
    case 1: {
      double v = (std::floor(rnd.uniform() * std::pow(10.0, between(rnd, 0, 8))) + 0.5) / p10d;
      for (int steps = between(rnd, -3, 3); steps != 0; steps += steps > 0 ? -1 : 1)
        v = std::nextafter(v, steps > 0 ? HUGE_VAL : 0.0);
      return v;
    }
    case 2: {  // a decimal text ending in 5 one place after the last shown, as 8.995
      return parse(digits(rnd, between(rnd, 1, 6)) + "." + digits(rnd, d) + "5");
    }
    case 3: {  // ...4 followed by 9s to the 16th significant digit, then any 17th digit
      const int lead = between(rnd, 1, 15);
      std::string sig = "1" + digits(rnd, lead - 1) + "4";
      while (sig.size() < 16) sig += '9';
      sig += digits(rnd, between(rnd, 1, 3));
      // the 4 in the rounding place: point after `lead - d` digits
      const int point = lead - d;
      std::string text = point > 0 ? sig.substr(0, static_cast<std::size_t>(point)) + "." +
                                         sig.substr(static_cast<std::size_t>(point))
                                   : "0." + std::string(static_cast<std::size_t>(-point), '0') + sig;
      return parse(text);
    }
    case 4: {  // powers of ten and their neighbours
      double v = std::pow(10.0, between(rnd, -8, 19));
      for (int steps = between(rnd, -2, 2); steps != 0; steps += steps > 0 ? -1 : 1)
        v = std::nextafter(v, steps > 0 ? HUGE_VAL : 0.0);
      return v;
    }
    case 5: {  // around 2^52, 2^53, 2^63, 2^64
      const int power = std::array{52, 53, 54, 63, 64}[static_cast<std::size_t>(rnd.below(5))];
      return std::ldexp(1.0, power) + static_cast<double>(between(rnd, -4, 4)) * std::ldexp(1.0, power - 52);
    }
    case 6:  // a whole number held as a double
      return std::floor(rnd.uniform() * std::pow(10.0, between(rnd, 0, 17)));
    case 7: {  // tiny ones, zeros, a subnormal
      const std::array<double, 5> tiny = {0.0, 5e-324, 1e-310, 1e-300, rnd.uniform() * 1e-12};
      return tiny[static_cast<std::size_t>(rnd.below(5))];
    }
    default:  // any magnitude from 1e-8 to 1e17
      return rnd.uniform() * std::pow(10.0, between(rnd, -8, 17));
  }
}

std::string shown(const std::optional<std::string>& text) {
  return text ? "\"" + *text + "\"" : "<no fit>";
}

// layout_to on a sentinel buffer: the text, or nullopt with the buffer untouched.
std::optional<std::string> laid_out_to(const Numeric& x, int size, int d) {
  std::array<char, 64> buf;
  buf.fill('#');
  if (!layout_to(x, size, d, buf.data())) {
    for (char c : buf) EXPECT_EQ(c, '#') << "layout_to wrote a text that does not fit";
    return std::nullopt;
  }
  EXPECT_EQ(buf[static_cast<std::size_t>(size)], '#') << "layout_to wrote past its size";
  return std::string(buf.data(), static_cast<std::size_t>(size));
}

// The layout in `size` positions, from one in ample positions: the same
// text right-aligned, or no fit when it is longer.
std::optional<std::string> in_size(const std::optional<std::string>& ample, int size) {
  if (!ample) return std::nullopt;
  const std::size_t body = ample->find_first_not_of(' ');
  const std::string text = ample->substr(body);
  if (static_cast<int>(text.size()) > size) return std::nullopt;
  return std::string(static_cast<std::size_t>(size) - text.size(), ' ') + text;
}

TEST(NumericFast, DecimalLayoutIsTheExactOne) {
  Random rnd(20261220);
  int checked = 0;
  int answered = 0;
  int fitted = 0;
  constexpr int kValues = 150000;
  constexpr int kAmple = 60;  // sign, 20 integer digits, point, 26 decimals
  for (int i = 0; i < kValues; ++i) {
    const int d = rnd.below(20) == 0 ? between(rnd, 13, 22) : between(rnd, 0, 12);
    double v = hard_value(rnd, d);
    if (rnd.below(2) == 0) v = -v;
    const std::optional<std::string> ample = exact_layout(decimal(v, d), kAmple, d);
    const int natural = ample ? kAmple - static_cast<int>(ample->find_first_not_of(' ')) : 0;
    const double a = std::fabs(v);
    for (int size : {natural - 1, natural, natural + 1, between(rnd, 1, 30)}) {
      if (size < 1 || size > kAmple) continue;
      std::array<char, kAmple + 1> buf;
      buf.fill('#');
      const FastLayout fast = layout_decimal_to(v, size, d, buf.data());
      ++checked;
      if (d <= 19 && a >= 1e-5 && a < 0x1.0p64) {
        ASSERT_NE(fast, FastLayout::Unsure) << v << " with " << d << " decimals";
      }
      if (fast == FastLayout::Unsure) continue;
      ++answered;
      // Compared in place (the strings of a failure message cost too much to
      // make for every case).
      const bool fits = ample && natural <= size;
      bool same = false;
      if (fast == FastLayout::Fits && fits) {
        const auto blanks = static_cast<std::size_t>(size - natural);
        same = std::string_view(buf.data(), blanks).find_first_not_of(' ') == std::string_view::npos &&
               std::memcmp(buf.data() + blanks, ample->data() + (kAmple - natural),
                           static_cast<std::size_t>(natural)) == 0 &&
               buf[static_cast<std::size_t>(size)] == '#';
      } else if (fast == FastLayout::DoesNotFit && !fits) {
        same = buf[0] == '#';
      }
      if (!same) {
        const std::optional<std::string> got =
            fast == FastLayout::Fits
                ? std::optional<std::string>(std::string(buf.data(), static_cast<std::size_t>(size) + 1))
                : std::nullopt;
        ASSERT_EQ(shown(got), shown(in_size(ample, size)))
            << std::hexfloat << v << " in " << size << " with " << d << " decimals";
        FAIL() << "written beyond the text: " << std::hexfloat << v;
      }
      fitted += fits ? 1 : 0;
    }
    // The public routes, short road or not.
    if (i % 4 == 0) {
      const int size = between(rnd, 1, 30);
      const std::optional<std::string> want = in_size(ample, size);
      ASSERT_EQ(shown(laid_out_to(decimal(v, d), size, d)), shown(want)) << std::hexfloat << v;
      ASSERT_EQ(shown(layout(decimal(v, d), size, d)), shown(want)) << std::hexfloat << v;
      ASSERT_EQ(shown(exact_layout(decimal(v, d), size, d)), shown(want)) << std::hexfloat << v;
    }
  }
  // Both outcomes are walked, and the short road takes nearly all.
  EXPECT_GT(fitted, answered / 3);
  EXPECT_LT(fitted, answered - answered / 10);
  EXPECT_GT(answered, checked - checked / 10);
}

TEST(NumericFast, NotFiniteNeverFits) {
  for (double v : {HUGE_VAL, -HUGE_VAL, std::nan("")}) {
    std::array<char, 8> buf;
    buf.fill('#');
    EXPECT_EQ(layout_decimal_to(v, 8, 2, buf.data()), FastLayout::DoesNotFit) << v;
    EXPECT_EQ(std::string(buf.data(), buf.size()), "########");
    EXPECT_EQ(layout_to(decimal(v, 2), 8, 2, buf.data()), false);
  }
}

TEST(NumericFast, WholeLayoutIsTheExactOne) {
  Random rnd(53);
  constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
  constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
  for (int i = 0; i < 100000; ++i) {
    std::int64_t v = static_cast<std::int64_t>(rnd.next() >> between(rnd, 1, 63));
    if (rnd.below(2) == 0) v = -v;
    if (i < 6) v = std::array<std::int64_t, 6>{0, 1, -1, kMin, kMax, kMin + 1}[static_cast<std::size_t>(i)];
    const int d = between(rnd, 0, 12);
    const int size = between(rnd, 1, 30);
    const std::optional<std::string> want = exact_layout(whole(v), size, d);
    ASSERT_EQ(shown(laid_out_to(whole(v), size, d)), shown(want)) << v << " in " << size << " with " << d;
  }
}

TEST(NumericFast, StrAndFieldTextAreTheLayout) {
  // The string forms are the same layout; beyond the stack-sized ones too.
  Random rnd(90);
  for (int i = 0; i < 20000; ++i) {
    const int d = between(rnd, 0, 6);
    const Numeric x = rnd.below(3) == 0
                          ? whole(static_cast<std::int64_t>(rnd.next() >> between(rnd, 1, 63)) - 1000)
                          : decimal(hard_value(rnd, d) * (rnd.below(2) ? -1 : 1), d, between(rnd, 1, 90));
    const int size = between(rnd, 1, 120);
    const std::optional<std::string> want = exact_layout(x, size, d);
    ASSERT_EQ(shown(field_text(x, size, d)), shown(want)) << x.value();
    const std::optional<std::string> str_want =
        exact_layout(x, size, size == 1 ? 0 : d);  // STR(x, 1, d) shows none
    ASSERT_EQ(str(x, size, d), str_want ? *str_want : std::string(static_cast<std::size_t>(size), '*'))
        << x.value();
    const int w = std::min(x.width, 90);
    const int dd = x.is_whole() ? 0 : x.decimals;
    const int default_size = dd == 0 ? w : w + 1 + dd;
    const std::optional<std::string> plain = exact_layout(x, default_size, dd);
    ASSERT_EQ(str(x), plain ? *plain : std::string(static_cast<std::size_t>(default_size), '*')) << x.value();
  }
  EXPECT_EQ(layout(whole(5), 0, 0), std::nullopt);
  EXPECT_EQ(str(whole(5), 0), "         5");
}

// Field texts and VAL texts: blanks, signs, digits, points, asterisks, garbage.
std::string field_like_text(Random& rnd) {
  std::string s;
  switch (rnd.below(8)) {
    case 0:
      return std::string(static_cast<std::size_t>(between(rnd, 0, 12)), rnd.below(2) ? ' ' : '*');
    case 1: {  // as the tables store them
      const int d = between(rnd, 0, 6);
      const int len = between(rnd, d + 2, 20);
      const auto text =
          field_text(decimal((rnd.uniform() - 0.4) * std::pow(10.0, between(rnd, -3, 12)), d), len, d);
      return text ? *text : std::string(static_cast<std::size_t>(len), '*');
    }
    case 2:  // few digits far after the point: a division by up to 10^22 and beyond
      return (rnd.below(2) ? "-" : "") + digits(rnd, between(rnd, 0, 2)) + "." +
             std::string(static_cast<std::size_t>(between(rnd, 0, 24)), '0') + digits(rnd, between(rnd, 1, 8));
    default:
      break;
  }
  const char* const blanks = " \t\r\n";
  for (int n = rnd.below(3) == 0 ? between(rnd, 1, 4) : 0; n > 0; --n) s += blanks[rnd.below(4)];
  if (rnd.below(3) == 0) s += rnd.below(2) ? '-' : '+';
  if (rnd.below(6) == 0) s += std::string(static_cast<std::size_t>(between(rnd, 1, 20)), '0');
  s += digits(rnd, rnd.below(5) == 0 ? between(rnd, 0, 26) : between(rnd, 0, 16));
  if (rnd.below(2) == 0) {
    s += '.';
    s += digits(rnd, rnd.below(5) == 0 ? between(rnd, 0, 30) : between(rnd, 0, 8));
  }
  if (rnd.below(4) == 0) {
    const std::string garbage = ".-+e*x 5\t0";
    for (int n = between(rnd, 1, 4); n > 0; --n) s += garbage[static_cast<std::size_t>(rnd.below(10))];
  }
  return s;
}

void expect_same(const Numeric& got, const Numeric& want, const std::string& text) {
  ASSERT_EQ(got.kind, want.kind) << '"' << text << '"';
  ASSERT_EQ(got.whole, want.whole) << '"' << text << '"';
  ASSERT_EQ(std::bit_cast<std::uint64_t>(got.decimal), std::bit_cast<std::uint64_t>(want.decimal))
      << '"' << text << "\" " << got.decimal << " vs " << want.decimal;
  ASSERT_EQ(got.width, want.width) << '"' << text << '"';
  ASSERT_EQ(got.decimals, want.decimals) << '"' << text << '"';
}

TEST(NumericFast, ReadingIsTheExactOne) {
  Random rnd(7);
  int answered = 0;
  constexpr int kTexts = 150000;
  for (int i = 0; i < kTexts; ++i) {
    const std::string text = field_like_text(rnd);
    const Numeric want = exact_val(text);
    const std::optional<Numeric> fast = val_briefly(text);
    if (fast) {
      ++answered;
      expect_same(*fast, want, text);
    }
    expect_same(val(text), want, text);
    if (HasFatalFailure()) return;

    // A field reads as VAL, shaped by the field.
    const int dec = between(rnd, 0, 5);
    const int len = std::max<int>(static_cast<int>(text.size()), dec + 2);
    const Numeric n = read_field(text, len, dec);
    ASSERT_EQ(std::bit_cast<std::uint64_t>(n.value()), std::bit_cast<std::uint64_t>(want.value())) << text;
    const bool decimal_field = dec > 0 || text.find('.') != std::string::npos || !want.is_whole();
    ASSERT_EQ(n.is_whole(), !decimal_field) << text;
    ASSERT_EQ(n.width, dec > 0 ? len - dec - 1 : len) << text;
    ASSERT_EQ(n.decimals, dec) << text;
  }
  EXPECT_GT(answered, kTexts * 3 / 4);
}

}  // namespace
}  // namespace kestrin
