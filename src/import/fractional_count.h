// The fractional count of a location, exactly: each patent weighs 1, shared
// equally among its links, so a location's count is the sum over its links
// of 1 / (links of the link's patent). The sum is rational; its text is
// rounded once, half away from zero, to kDecimals decimals: the decimals of
// the location table's WORDCOUNT N(10,5), into which kestrin copies it, so
// that the copy is the same text and no second rounding can move it.
//
// The sum is made in 128-bit integers over the least common multiple of the
// denominators while that fits 64 bits, and in GMP's integers beyond.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace kestrin::import {

inline constexpr int kDecimals = 5;

// Links of one location that share one denominator: `links` links of
// patents that have `of` links each.
struct Share {
  std::uint32_t of = 1;     // > 0
  std::uint64_t links = 0;  // < 2^32
};

// The text of the sum of links / of over `shares`, with kDecimals decimals
// and no blanks ("2.33333", "0.50000", "12.00000").
std::string fractional_count(std::span<const Share> shares);

}  // namespace kestrin::import
