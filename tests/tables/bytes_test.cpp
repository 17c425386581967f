// The eight-bytes-at-a-time tests against a byte-by-byte look, for every
// byte value in every position of a word whose other bytes lie on either
// side of the bound.
#include "base/bytes.h"

#include <gtest/gtest.h>

#include <cstring>

namespace kestrin {
namespace {

std::uint64_t word_of(const unsigned char (&bytes)[8]) {
  std::uint64_t w = 0;
  std::memcpy(&w, bytes, 8);
  return w;
}

TEST(Bytes, WordTestsAgreeWithEachByte) {
  for (unsigned char bound : {static_cast<unsigned char>(1), static_cast<unsigned char>(' '),
                              static_cast<unsigned char>(128)}) {
    for (unsigned char filler : {bound, static_cast<unsigned char>(bound + 1), static_cast<unsigned char>(0xFF)}) {
      for (int at = 0; at < 8; ++at) {
        for (int v = 0; v < 256; ++v) {
          unsigned char bytes[8];
          std::memset(bytes, filler, 8);
          bytes[at] = static_cast<unsigned char>(v);
          bool below = false;
          bool equal = false;
          for (unsigned char b : bytes) {
            below = below || b < bound;
            equal = equal || b == bound;
          }
          const std::uint64_t w = word_of(bytes);
          ASSERT_EQ(has_byte_below(w, bound), below) << "bound " << int(bound) << " byte " << v << " at " << at;
          ASSERT_EQ(has_byte(w, bound), equal) << "byte " << int(bound) << " value " << v << " at " << at;
        }
      }
    }
  }
}

}  // namespace
}  // namespace kestrin
