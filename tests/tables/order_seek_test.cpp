// Seeks in an order, as built and after changes that end where they began:
// the same record for every seek value, whole keys and starts of keys, keys
// with bytes below the blank included.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "support/test_support.h"
#include "tables/order.h"

namespace kestrin {
namespace {

OrderKey name_key() {
  OrderKey k;
  k.expression = "name";
  k.field = 0;
  k.offset = 1;
  k.width = 6;
  return k;
}

// Records 1.. with these keys (padded to 6).
std::vector<NtxEntry> entries(const std::vector<std::string>& keys) {
  std::vector<NtxEntry> out;
  for (std::size_t i = 0; i < keys.size(); ++i) {
    NtxEntry e;
    e.key = keys[i];
    e.key.resize(6, ' ');
    e.recno = static_cast<std::uint32_t>(i + 1);
    out.push_back(e);
  }
  return out;
}

struct Seek {
  const char* value;
  std::uint32_t record;  // 0: not found
};

void expect_seeks(const std::vector<std::string>& keys, const std::vector<Seek>& seeks) {
  Order built(name_key(), "k.ntx", entries(keys));
  Order changed(name_key(), "k.ntx", entries(keys));
  // Changes that leave every key as it was: the last one moved away and back.
  NtxEntry same = entries(keys).back();
  changed.update(same);
  NtxEntry moved = same;
  moved.key = "~~~~~~";
  changed.update(moved);
  changed.update(same);
  for (const Seek& s : seeks) {
    EXPECT_EQ(built.find(Value(std::string(s.value))), s.record) << "as built, seek [" << s.value << "]";
    EXPECT_EQ(changed.find(Value(std::string(s.value))), s.record) << "changed, seek [" << s.value << "]";
  }
  EXPECT_EQ(built.records(), changed.records());
}

TEST(OrderSeek, WholeKeysAndStartsOfKeys) {
  expect_seeks({"Paris", "Lyon", "ParisX", "Paris", "Nice", "Par"},
               {
                   {"Paris", 1},        // the exact name comes first, lower record of two
                   {"Paris ", 1},
                   {"Paris  ", 1},      // longer than the key: its first 6 bytes
                   {"ParisX", 3},
                   {"Pari", 1},         // a start: the first in order that begins with it
                   {"Par", 6},          // "Par   " sorts before "Paris "
                   {"P", 6},
                   {"", 2},             // an empty value matches the first key
                   {"Lyon", 2},
                   {"Lyons", 0},
                   {"Mars", 0},
                   {"Zurich", 0},
               });
}

TEST(OrderSeek, AByteBelowTheBlankSortsBeforeThePaddedName) {
  // "Ab\r" (a CR left at the end of a name) comes before "Ab    ".
  expect_seeks({"Ab", "Ab\r", "Ab\x01x", "B"},
               {
                   {"Ab", 3},
                   {"Ab\r", 2},
                   {"Ab ", 1},
                   {"B", 4},
                   {"A", 3},
               });
}

// Keys given in record order and the same keys given shuffled must give the
// same order (equal keys by record number) and the same seeks, over many
// equal keys, keys alike in their first sixteen bytes, bytes below the
// blank and keys narrower than sixteen bytes.
TEST(OrderSeek, KeysInRecordOrderAndShuffledGiveTheSameOrder) {
  for (const int width : {6, 20, 40}) {
    OrderKey key = name_key();
    key.width = width;
    std::mt19937 random(static_cast<unsigned>(width));
    const std::string alphabet = "AB a\x01~";
    const std::string shared(18, 'P');  // keys alike beyond their first sixteen bytes
    std::vector<NtxEntry> in_records;
    std::vector<std::string> probes;
    for (std::uint32_t r = 1; r <= 3000; ++r) {
      std::string k = random() % 3 == 0 ? shared : "";
      const std::size_t letters = random() % 4;
      for (std::size_t i = 0; i < letters; ++i) k += alphabet[random() % alphabet.size()];
      probes.push_back(k.substr(0, random() % (k.size() + 1)));
      k.resize(static_cast<std::size_t>(width), ' ');
      NtxEntry e;
      e.key = k;
      e.recno = r;
      in_records.push_back(e);
    }
    std::vector<NtxEntry> shuffled = in_records;
    std::shuffle(shuffled.begin(), shuffled.end(), random);
    Order in_order(key, "k.ntx", in_records);
    Order sorted(key, "k.ntx", shuffled);
    EXPECT_EQ(in_order.records(), sorted.records()) << "width " << width;
    for (const std::string& p : probes)
      EXPECT_EQ(in_order.find(Value(p)), sorted.find(Value(p))) << "width " << width << ", seek [" << p << "]";
  }
}

// Keys of many megabytes are put in their order where they were read: every
// record still finds its own key at its place, and the order is that of
// the keys, then the record numbers, for character and numeric keys.
// A change to a built order leaves what an order built from the changed
// keys holds: every place's record and key, and every record's find.
TEST(OrderSeek, ChangedOrderHoldsWhatABuildOfTheChangedKeysHolds) {
  const std::vector<std::string> keys = {"PARIS", "LYON", "NICE", "BREST", "LILLE", "METZ", "CAEN"};
  struct Change {
    const char* what;
    std::uint32_t record;  // keys.size() + 1: appended
    const char* key;
  };
  const Change changes[] = {
      {"a middle record moves to the end", 3, "ZZZ"},     {"a middle record moves to the front", 4, "AAA"},
      {"the first place's record moves", 2, "OSLO"},      {"the last place's record moves", 1, "BONN"},
      {"a record gets the key of another", 6, "LYON"},    {"a record is appended", 8, "MONS"},
      {"a record is appended at the front", 8, "AIX"},
  };
  for (const Change& c : changes) {
    std::vector<std::string> after = keys;
    if (c.record > after.size()) after.resize(c.record);
    after[c.record - 1] = c.key;
    Order changed(name_key(), "k.ntx", entries(keys));
    NtxEntry e = entries(after)[c.record - 1];
    if (c.record > keys.size()) changed.add(e);
    else changed.update(e);
    const Order built(name_key(), "k.ntx", entries(after));
    ASSERT_EQ(changed.records(), built.records()) << c.what;
    for (std::uint32_t p = 0; p < built.size(); ++p) EXPECT_EQ(changed.key_at(p), built.key_at(p)) << c.what << ", place " << p;
    for (std::uint32_t r = 1; r <= after.size(); ++r)
      EXPECT_EQ(changed.find(Value(after[r - 1])), built.find(Value(after[r - 1]))) << c.what << ", record " << r;
  }
}

TEST(OrderSeek, LargeKeySetsOrderedWhereTheyAreKeepEveryRecordsKey) {
  std::mt19937 random(8);
  {
    OrderKey key = name_key();
    key.width = 32;
    const std::size_t n = 300000;  // 9.6 MB of keys
    Order::Keys keys;
    keys.text.resize(n * 32);
    for (char& c : keys.text) c = "ABC "[random() % 4];
    for (std::size_t r = 0; r < n; r += 7) std::memcpy(&keys.text[r * 32], "SAME", 4);  // runs of one head
    const std::string text = keys.text;
    Order order(key, "k.ntx", std::move(keys));
    std::vector<std::uint32_t> expected(n);
    for (std::size_t r = 0; r < n; ++r) expected[r] = static_cast<std::uint32_t>(r + 1);
    std::sort(expected.begin(), expected.end(), [&](std::uint32_t a, std::uint32_t b) {
      const int c = std::memcmp(&text[(a - 1) * 32], &text[(b - 1) * 32], 32);
      return c != 0 ? c < 0 : a < b;
    });
    ASSERT_EQ(order.records(), expected);
    for (std::uint32_t r = 1; r <= n; r += 97)
      ASSERT_TRUE(order.matches(r, Value(text.substr((r - 1) * 32, 32)))) << "record " << r;
  }
  {
    OrderKey key = name_key();
    key.numeric = true;
    key.width = 10;
    const std::size_t n = 600000;  // 9.6 MB of keys
    Order::Keys keys;
    for (std::size_t r = 0; r < n; ++r) keys.numbers.push_back(NumberKey::of(whole(static_cast<std::int64_t>(random() % 50000))));
    const std::vector<NumberKey> numbers = keys.numbers;
    Order order(key, "k.ntx", std::move(keys));
    std::vector<std::uint32_t> expected(n);
    for (std::size_t r = 0; r < n; ++r) expected[r] = static_cast<std::uint32_t>(r + 1);
    std::sort(expected.begin(), expected.end(), [&](std::uint32_t a, std::uint32_t b) {
      const double x = numbers[a - 1].near, y = numbers[b - 1].near;
      return x != y ? x < y : a < b;
    });
    ASSERT_EQ(order.records(), expected);
    for (std::uint32_t r = 1; r <= n; r += 97)
      ASSERT_TRUE(order.matches(r, Value(whole(static_cast<std::int64_t>(numbers[r - 1].near))))) << "record " << r;
  }
}

// Keys read from records side by side (on the cores, in pieces, past 2 MiB)
// and record by record: whether a key holds a byte below the blank is
// learnt as they are read, wherever that key stands (the first record, one
// in a later piece, the last, none), and a seek of a start of keys finds
// the first key in key order that begins with it, as a search over every
// key gives it.
TEST(OrderSeek, AByteBelowTheBlankIsFoundWhereverTheKeysAreRead) {
  constexpr std::size_t kLength = 41;  // the flag byte and a key of 40
  OrderKey key = name_key();
  key.width = 40;
  const std::vector<std::string> probes = {"Ab", "Ab\x01", "Ab ", "Ac", "B", std::string(40, 'Z')};
  for (const std::size_t n : {std::size_t{100}, std::size_t{60000}}) {
    for (const std::size_t low_at : {std::size_t{0}, n / 2 + 7, n - 1, n}) {  // n: no such key
      std::string records(n * kLength, ' ');
      for (std::size_t r = 0; r < n; ++r) {
        const char* k = r % 3 == 0 ? "Ab" : r % 3 == 1 ? "Ac" : "B";
        std::memcpy(&records[r * kLength + 1], k, std::strlen(k));
        if (r == low_at) std::memcpy(&records[r * kLength + 1], "Ab\x01x", 4);
      }
      const auto expected = [&](const std::string& t) -> std::uint32_t {
        std::uint32_t best = 0;
        for (std::size_t r = 0; r < n; ++r) {
          const std::string_view k = std::string_view(records).substr(r * kLength + 1, 40);
          if (k.substr(0, t.size()) != t) continue;
          if (best == 0 || k < std::string_view(records).substr((best - 1) * kLength + 1, 40)) best = static_cast<std::uint32_t>(r + 1);
        }
        return best;
      };
      const Order side_by_side(key, "k.ntx", Order::read_keys(key, records, kLength));
      const Order one_by_one(key, "k.ntx", Order::read_keys(key, static_cast<std::uint32_t>(n), [&](std::uint32_t r) {
                               return std::string_view(records).substr((r - 1) * kLength, kLength);
                             }));
      for (const std::string& t : probes) {
        const std::uint32_t want = expected(t);
        EXPECT_EQ(side_by_side.find(Value(t)), want) << n << " records, low key at " << low_at << ", seek [" << t << "]";
        EXPECT_EQ(one_by_one.find(Value(t)), want) << n << " records, low key at " << low_at << ", seek [" << t << "]";
      }
    }
  }
}

// The table of first places is made on the cores for many keys: every whole
// key finds the first record of its run of equal keys, every start of a key
// the first key in key order that begins with it, and texts that are no key
// find nothing, as std::map over the same keys gives them.
TEST(OrderSeek, ManyKeysFindTheFirstOfTheirRuns) {
  OrderKey key = name_key();
  key.width = 12;
  constexpr std::size_t kRecords = 120000;
  std::mt19937 random(12);
  Order::Keys keys;
  keys.text.resize(kRecords * 12);
  for (std::size_t r = 0; r < kRecords; ++r) {
    std::string k = "City " + std::to_string(random() % 30000);  // about four records a key
    if (r % 1000 == 0) k[0] = '\xFF';
    if (r % 1001 == 0) k[1] = '\x00';
    k.resize(12, ' ');
    std::memcpy(&keys.text[r * 12], k.data(), 12);
  }
  const std::string text = keys.text;
  const Order order(key, "k.ntx", std::move(keys));
  std::map<std::string, std::uint32_t> first;  // key -> its lowest record
  for (std::size_t r = kRecords; r >= 1; --r) first[text.substr((r - 1) * 12, 12)] = static_cast<std::uint32_t>(r);
  for (const auto& [k, r] : first) ASSERT_EQ(order.find(Value(k)), r) << test::visible(k);
  const auto start_of = [&](const std::string& t) -> std::uint32_t {
    const auto at = first.lower_bound(t);
    return at != first.end() && at->first.compare(0, t.size(), t) == 0 ? at->second : 0;
  };
  for (const std::string t : {"City 1", "City 2999", "City 29999", "City 3000", "City 30000", "\xFF", "C", "D", "City 1 "})
    EXPECT_EQ(order.find(Value(t)), start_of(t)) << test::visible(t);
  EXPECT_EQ(order.find(Value(std::string("City 30000  "))), 0u);
  EXPECT_EQ(order.find(Value(std::string("City 1     x"))), 0u);
}

}  // namespace
}  // namespace kestrin
