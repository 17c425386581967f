// Distinct keys numbered as first met: placed at once (on the cores) or
// inserted one by one, each key is found with its number, no other text is
// found, and inserts after a placing go on numbering where it ended; over
// no key, one key, keys around the sizes at which the table doubles, and
// keys that share long starts or hold 0x00 and 0xFF bytes.
#include "stats/byte_keys.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>
#include <vector>

namespace kestrin {
namespace {

// n distinct keys of `width` bytes: a shared start, then a number spelt
// in bytes that run over the whole range 0x00..0xFF.
std::vector<std::string> distinct_keys(std::size_t n, std::size_t width, std::mt19937& random) {
  std::map<std::string, int> made;
  std::vector<std::string> keys;
  while (keys.size() < n) {
    std::string k(width, '\0');
    for (std::size_t b = 0; b < width; ++b) {
      const unsigned pick = random() % 4;
      k[b] = pick == 0 ? '\0' : pick == 1 ? '\xFF' : pick == 2 ? 'A' : static_cast<char>(random() % 256);
    }
    if (width > 4) k.replace(0, width / 2, std::string(width / 2, 'S'));  // a long shared start
    if (made.emplace(k, 0).second) keys.push_back(k);
  }
  return keys;
}

TEST(ByteKeys, PlacedAtOnceFindsWhatInsertsOneByOneFind) {
  struct Case {
    std::size_t keys;
    std::size_t width;
  };
  const Case cases[] = {{0, 8}, {1, 8}, {1, 1}, {511, 6}, {512, 6}, {513, 6}, {1024, 40}, {1025, 40},
                        {16384, 3}, {16385, 3}, {100000, 40}};
  for (const Case& c : cases) {
    std::mt19937 random(static_cast<unsigned>(c.keys * 31 + c.width));
    const std::vector<std::string> keys = distinct_keys(c.keys, c.width, random);
    ByteKeys at_once(c.width);
    at_once.assign_distinct(keys.size(), [&](std::size_t i) { return std::string_view(keys[i]); });
    ByteKeys one_by_one(c.width);
    for (std::size_t i = 0; i < keys.size(); ++i) {
      bool added = false;
      ASSERT_EQ(one_by_one.insert(keys[i], added), i) << c.keys << " keys";
      ASSERT_TRUE(added);
    }
    ASSERT_EQ(at_once.size(), keys.size()) << c.keys << " keys";
    for (std::size_t i = 0; i < keys.size(); ++i) {
      ASSERT_EQ(at_once.find(keys[i]), i) << c.keys << " keys, key " << i;
      ASSERT_EQ(at_once.key(static_cast<std::uint32_t>(i)), keys[i]) << c.keys << " keys, key " << i;
    }
    // Texts that are no key: each key with its last byte changed, or cut.
    std::map<std::string, int> known;
    for (const std::string& k : keys) known.emplace(k, 0);
    for (std::size_t i = 0; i < keys.size(); i += 7) {
      std::string near = keys[i];
      near.back() = static_cast<char>(near.back() + 1);
      const std::uint32_t want = known.count(near) ? one_by_one.find(near) : ByteKeys::kNone;
      EXPECT_EQ(at_once.find(near), want) << c.keys << " keys, near key " << i;
      EXPECT_EQ(at_once.find(keys[i].substr(0, c.width - 1)), ByteKeys::kNone);
    }
    // Inserts after the placing number on from it, and find what is there.
    bool added = true;
    if (!keys.empty()) {
      EXPECT_EQ(at_once.insert(keys.front(), added), 0u);
      EXPECT_FALSE(added);
    }
    std::string fresh(c.width, '\x7F');
    while (known.count(fresh)) fresh.back() = static_cast<char>(fresh.back() + 1);
    EXPECT_EQ(at_once.insert(fresh, added), keys.size()) << c.keys << " keys";
    EXPECT_TRUE(added);
    EXPECT_EQ(at_once.find(fresh), keys.size());
    for (std::size_t i = 0; i < keys.size(); i += 97) EXPECT_EQ(at_once.find(keys[i]), i);
  }
}

}  // namespace
}  // namespace kestrin
