// The bytes of the bundled gazetteer (written by geocode/make_gazetteer.cpp
// at build time, read in place by gazetteer.h). Little-endian throughout;
// every section starts at a multiple of 4. docs/geocode.md draws the same
// layout as a byte table.
//
//   header    32 bytes  "KGAZ", u32 version (1), u32 counts of places, keys,
//                       postings, countries, states, u32 size of the strings
//   places    24 each   i32 latitude * 1e5, i32 longitude * 1e5,
//                       u32 population, u32 name (string offset),
//                       u32 first-level administrative code (string offset),
//                       2 bytes ISO country code, 2 bytes zero
//   keys      12 each   2 bytes country code, 2 bytes zero, u32 key (string
//                       offset), u32 first posting; sorted by country code,
//                       then key bytes (unsigned). One more key record ends
//                       the table: its first posting is the posting count.
//   postings   4 each   u32: place index, top bit set when the key is only
//                       an alternate name of the place; within a key by
//                       population (most first), then main names first,
//                       then place index
//   countries 12 each   u32 folded name (string offset), u32 capital (place
//                       index, 0xFFFFFFFF for none), 2 bytes ISO code,
//                       2 bytes zero; sorted by folded name
//   states    12 each   2 bytes country code, 4 bytes the code as written in
//                       location names (upper case, zero-padded), 2 bytes
//                       zero, u32 first-level code (string offset); sorted
//                       by country code, then written code
//   strings             each a u8 length and that many bytes (UTF-8)
#pragma once

#include <cstdint>

namespace kestrin::geocode::format {

inline constexpr char kMagic[4] = {'K', 'G', 'A', 'Z'};
inline constexpr std::uint32_t kVersion = 1;
inline constexpr std::uint32_t kHeaderSize = 32;
inline constexpr std::uint32_t kPlaceSize = 24;
inline constexpr std::uint32_t kKeySize = 12;
inline constexpr std::uint32_t kPostingSize = 4;
inline constexpr std::uint32_t kCountrySize = 12;
inline constexpr std::uint32_t kStateSize = 12;
inline constexpr std::uint32_t kAlternateBit = 0x80000000u;
inline constexpr std::uint32_t kNoPlace = 0xFFFFFFFFu;

}  // namespace kestrin::geocode::format
