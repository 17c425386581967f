// The key of a numeric index entry: the exact value of a number, whole
// (64-bit) or decimal (double), ordered by value without rounding, so that
// whole numbers past 2^53 keep their order and their matches, and 1 equals
// 1.0.
//
// Held as the value rounded to the nearest double (`near`) and, for a whole
// number, what it is beyond that double (`rest`, at most 512 either way,
// since a double has 53 bits): the value is exactly near + rest. Rounding to
// nearest never reverses two values, so comparing near first and rest
// second is the order of the values; a value that a double holds exactly
// has rest 0 whatever its kind, so equal values have equal keys. Keys are
// finite (read from field texts); a zero is never negative.
#pragma once

#include <cstdint>

#include "base/numeric.h"

namespace kestrin {

struct NumberKey {
  NumberKey() = default;  // 0 (declared: no brace elision into the members)
  double near = 0.0;
  std::int32_t rest = 0;
  bool whole = true;  // of a whole number: laid out as one in an index file

  static NumberKey of(const Numeric& x);
  // The number again: whole, or decimal with `decimals` decimals.
  Numeric number(int decimals) const;

  // By value only.
  friend bool less(const NumberKey& a, const NumberKey& b) {
    return a.near != b.near ? a.near < b.near : a.rest < b.rest;
  }
  friend bool same_value(const NumberKey& a, const NumberKey& b) {
    return a.near == b.near && a.rest == b.rest;
  }
  // The same value and kind (the same key text in an index file).
  bool operator==(const NumberKey&) const = default;
};

}  // namespace kestrin
