// Numeric index keys against the exact comparison of numbers: every pair of
// a set of whole and decimal values around 0, 2^53 and the ends of the
// 64-bit range orders and matches as the numbers compare, and each key gives
// its number back.
#include "tables/number_key.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <vector>

#include "base/numeric.h"

namespace kestrin::test {
namespace {

// Picks whole numbers that a double cannot tell apart and sets them beside the doubles they round
// to. For example, 2^53 + 1 as a double becomes 2^53, so a key that went through a double alone
// would match the two.
std::vector<Numeric> values() {
  constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
  constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
  constexpr std::int64_t k53 = std::int64_t{1} << 53;
  std::vector<Numeric> v;
  // Near the top, doubles lie 1024 apart: kMax - 512 rounds down to 2^63 - 1024, while kMax - 511
  // is a tie that rounds up to 2^63, one past kMax.
  for (std::int64_t w : {kMin,
                         kMin + 1,
                         kMin + 511,
                         kMin + 1024,
                         -k53 - 2,
                         -k53 - 1,
                         -k53,
                         -k53 + 1,
                         std::int64_t{-1},
                         std::int64_t{0},
                         std::int64_t{1},
                         k53 - 1,
                         k53,
                         k53 + 1,
                         k53 + 2,
                         k53 + 3,
                         (k53 << 9) + 255,
                         (k53 << 9) + 256,
                         (k53 << 9) + 257,
                         kMax - 1024,
                         kMax - 512,
                         kMax - 511,
                         kMax - 1,
                         kMax})
    v.push_back(whole(w));
  // -2^63 equals kMin exactly, but 2^63 and both 1e19 values lie outside the 64-bit range, so they
  // have no whole counterpart.
  for (double d :
       {-1e19, -9223372036854775808.0, -9007199254740992.0, -2.5, -0.0, 0.0, 0.5, 1.0, 9007199254740992.0,
        9007199254740994.0, 4611686018427387904.0, 9223372036854775808.0, 1e19, 1e250})
    v.push_back(decimal(d, 0));
  return v;
}

TEST(NumberKey, OrdersAndMatchesAsTheNumbersCompare) {
  const std::vector<Numeric> v = values();
  for (const Numeric& a : v) {
    // The full square takes each pair in both directions and each value against itself, so equal
    // numbers must give false from less both ways.
    for (const Numeric& b : v) {
      const NumberKey ka = NumberKey::of(a), kb = NumberKey::of(b);
      EXPECT_EQ(less(ka, kb), a < b) << str(a, 25) << " < " << str(b, 25);
      EXPECT_EQ(same_value(ka, kb), a == b) << str(a, 25) << " = " << str(b, 25);
    }
  }
}

TEST(NumberKey, GivesItsNumberBack) {
  for (const Numeric& x : values()) {
    const Numeric back = NumberKey::of(x).number(0);
    // Equality goes by value, so the kind is checked separately: a whole 1 must not come back as
    // the decimal 1.0.
    EXPECT_EQ(back.kind, x.kind);
    EXPECT_TRUE(back == x) << str(x, 25);
    if (x.is_whole()) {
      EXPECT_EQ(back.whole, x.whole);
    }
  }
}

}  // namespace
}  // namespace kestrin::test
