// Items moved to their places where they are: the same bytes as a copy of
// each item to its place, for arrays within one block and across many,
// blocks filled to the last or not, and items of several sizes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "base/permute.h"

namespace kestrin {
namespace {

TEST(MoveToPlaces, GivesWhatACopyToEachPlaceGives) {
  struct Case {
    std::size_t n;
    std::size_t size;
    const char* places;  // "random", "reversed", "same" or "rotated"
  };
  const Case cases[] = {
      {0, 8, "random"},        {1, 8, "random"},        {2, 40, "reversed"},     {1000, 3, "random"},
      {70000, 40, "random"},   {70001, 40, "reversed"}, {65536, 16, "rotated"},  {300000, 1, "random"},
      {100003, 13, "same"},    {200000, 40, "random"},  {40, 300000, "random"},
      {4096, 40, "random"},    {4097, 40, "reversed"},  {8193, 64, "random"},    {24577, 1, "rotated"},
  };
  std::mt19937 random(20);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.n << " items of " << c.size << " bytes, " << c.places);
    std::string items(c.n * c.size, '\0');
    for (char& b : items) b = static_cast<char>(random());
    std::vector<std::uint32_t> to(c.n);
    std::iota(to.begin(), to.end(), 0u);
    const std::string places = c.places;
    if (places == "random") std::shuffle(to.begin(), to.end(), random);
    if (places == "reversed") std::reverse(to.begin(), to.end());
    if (places == "rotated" && c.n > 0) std::rotate(to.begin(), to.begin() + 1, to.end());
    std::string expected(items.size(), '\0');
    for (std::size_t i = 0; i < c.n; ++i) expected.replace(to[i] * c.size, c.size, items, i * c.size, c.size);
    move_to_places(items.data(), c.size, to.data(), c.n);
    ASSERT_TRUE(items == expected);
    for (std::size_t i = 0; i < c.n; ++i) ASSERT_EQ(to[i], i);
  }
}

}  // namespace
}  // namespace kestrin
