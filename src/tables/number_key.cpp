/*
 * Splits a number into its nearest double and an exact integer remainder, and joins them again
 * without overflow near 2^63.
 */
#include "tables/number_key.h"

#include <limits>

namespace kestrin {

namespace {

constexpr double kTwoTo63 = 9223372036854775808.0;

}  // namespace

NumberKey NumberKey::of(const Numeric& x) {
  NumberKey k;
  if (!x.is_whole()) {
    // Negative zero compares equal to 0.0, so it is stored as positive zero.
    k.near = x.decimal == 0.0 ? 0.0 : x.decimal;
    k.whole = false;
    return k;
  }
  const std::int64_t w = x.whole;
  k.near = static_cast<double>(w);  // the nearest double
  if (k.near >= kTwoTo63) {
    // w is within 512 below 2^63, which no 64-bit integer reaches.
    k.rest = static_cast<std::int32_t>(w - std::numeric_limits<std::int64_t>::max() - 1);
  } else {
    // For 2^53 + 1, near is 2^53 and rest is 1.
    k.rest = static_cast<std::int32_t>(w - static_cast<std::int64_t>(k.near));
  }
  return k;
}

Numeric NumberKey::number(int decimals) const {
  if (!whole) return decimal(near, decimals);
  // A rest made by of() is negative here, so rest + 1 is added first: -1 gives the maximum itself.
  if (near >= kTwoTo63) return kestrin::whole(std::numeric_limits<std::int64_t>::max() + (rest + 1));
  return kestrin::whole(static_cast<std::int64_t>(near) + rest);
}

}  // namespace kestrin
