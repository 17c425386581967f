#include "tables/ntx_writer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "base/write_gate.h"
#include "support/test_support.h"

namespace kestrin {
namespace {

using test::read_file;
using test::TempDir;

unsigned u16(const std::string& b, std::size_t at) {
  return static_cast<unsigned char>(b[at]) | (static_cast<unsigned char>(b[at + 1]) << 8);
}

std::uint32_t u32(const std::string& b, std::size_t at) {
  std::uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(b[at + i]);
  return v;
}

void put16(std::string& b, std::size_t at, unsigned v) {
  b[at] = static_cast<char>(v & 0xFF);
  b[at + 1] = static_cast<char>(v >> 8);
}

void put32(std::string& b, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

// What a reader finds walking the tree: the entries in order, and the
// shape (depth of every leaf, entries per page).
struct Walk {
  std::vector<std::pair<std::uint32_t, std::string>> entries;  // recno, key bytes
  std::vector<int> leaf_depths;
  std::vector<unsigned> page_counts;
  std::string problem;  // empty when every page was well formed
};

void walk_page(const std::string& f, std::uint32_t at, int depth, unsigned key_length, unsigned max,
               Walk& w) {
  if (at % 1024 != 0 || at == 0 || at + 1024 > f.size() || depth > 20) {
    w.problem = "bad page offset " + std::to_string(at);
    return;
  }
  const unsigned n = u16(f, at);
  if (n > max) {
    w.problem = "page at " + std::to_string(at) + " holds " + std::to_string(n);
    return;
  }
  w.page_counts.push_back(n);
  bool leaf = true;
  for (unsigned i = 0; i <= n && w.problem.empty(); ++i) {
    const std::size_t slot = at + u16(f, at + 2 + 2 * i);
    if (slot + 8 + key_length > at + 1024) {
      w.problem = "slot outside its page";
      return;
    }
    const std::uint32_t child = u32(f, slot);
    if (i == 0) leaf = child == 0;
    if ((child == 0) != leaf) {
      w.problem = "page mixes leaf and interior slots";
      return;
    }
    if (!leaf) walk_page(f, child, depth + 1, key_length, max, w);
    if (i < n) w.entries.emplace_back(u32(f, slot + 4), f.substr(slot + 8, key_length));
  }
  if (leaf) w.leaf_depths.push_back(depth);
}

Walk walk(const std::string& f) {
  Walk w;
  if (f.size() < 2048) {
    w.problem = "shorter than two pages";
    return w;
  }
  walk_page(f, u32(f, 4), 0, u16(f, 14), u16(f, 18), w);
  return w;
}

std::string key_of(int i, int key_length) {
  std::string k = "key" + std::to_string(i);
  k.resize(static_cast<std::size_t>(key_length), ' ');
  return k;
}

// Entries i = 0..n-1 with keys in order, and the record numbers in a
// scrambled order so that the walk shows where each entry went.
std::vector<NtxEntry> char_entries(int n, int key_length) {
  std::vector<std::string> keys;
  for (int i = 0; i < n; ++i) keys.push_back(key_of(i, key_length));
  std::sort(keys.begin(), keys.end());
  std::vector<NtxEntry> es;
  for (int i = 0; i < n; ++i)
    es.push_back({keys[static_cast<std::size_t>(i)], {}, static_cast<std::uint32_t>((i * 7919) % n + 1)});
  return es;
}

TEST(NtxWriter, HeaderAndOneLeafExactBytes) {
  TempDir dir;
  const auto path = dir / "w.ntx";
  const std::vector<NtxEntry> es = {{"apple ", {}, 3}, {"apple ", {}, 5}, {"pear  ", {}, 1}};
  ASSERT_EQ(write_ntx(path, {"word", 6, 0, false}, es), 0);

  // Key length 6: slots of 14 bytes, 2 + 2(m+1) + 14(m+1) <= 1024 gives m = 62.
  std::string header(1024, '\0');
  put16(header, 0, 6);
  put16(header, 2, 1);
  put32(header, 4, 1024);
  put32(header, 8, 0);
  put16(header, 12, 14);
  put16(header, 14, 6);
  put16(header, 16, 0);
  put16(header, 18, 62);
  put16(header, 20, 31);
  header.replace(22, 4, "word");
  std::string page(1024, '\0');
  put16(page, 0, 3);
  for (unsigned i = 0; i <= 62; ++i) put16(page, 2 + 2 * i, 128 + 14 * i);
  put32(page, 128 + 4, 3);
  page.replace(128 + 8, 6, "apple ");
  put32(page, 142 + 4, 5);
  page.replace(142 + 8, 6, "apple ");
  put32(page, 156 + 4, 1);
  page.replace(156 + 8, 6, "pear  ");
  EXPECT_EQ(test::visible(read_file(path)), test::visible(header + page));
}

TEST(NtxWriter, EmptyIndexIsOneEmptyLeaf) {
  TempDir dir;
  const auto path = dir / "e.ntx";
  ASSERT_EQ(write_ntx(path, {"nr", 8, 0, false}, {}), 0);
  const std::string f = read_file(path);
  ASSERT_EQ(f.size(), 2048u);
  EXPECT_EQ(u32(f, 4), 1024u);
  EXPECT_EQ(u16(f, 1024), 0u);
  EXPECT_EQ(u16(f, 1026), 2u + 2u * 55u);  // m = 54 for 8-byte keys
  Walk w = walk(f);
  EXPECT_EQ(w.problem, "");
  EXPECT_TRUE(w.entries.empty());
  if (test::have_perl_xbase()) {
    EXPECT_EQ(test::perl_ntx_walk(path, 'C'), "");
  }
}

TEST(NtxWriter, ItemsPerPageFollowTheKeyLength) {
  struct Case {
    int key_length;
    unsigned max;
  };
  for (Case c :
       {Case{1, 90}, Case{6, 62}, Case{8, 54}, Case{10, 50}, Case{80, 10}, Case{256, 2}, Case{330, 2}}) {
    TempDir dir;
    ASSERT_EQ(write_ntx(dir / "k.ntx", {"k", c.key_length, 0, false}, char_entries(5, c.key_length)), 0)
        << c.key_length;
    const std::string f = read_file(dir / "k.ntx");
    EXPECT_EQ(u16(f, 12), static_cast<unsigned>(c.key_length + 8)) << c.key_length;
    EXPECT_EQ(u16(f, 14), static_cast<unsigned>(c.key_length)) << c.key_length;
    EXPECT_EQ(u16(f, 18), c.max) << c.key_length;
    EXPECT_EQ(u16(f, 20), c.max / 2) << c.key_length;
  }
}

TEST(NtxWriter, RefusesKeysNoPageCanHoldAndReportsTheErrno) {
  TempDir dir;
  EXPECT_EQ(write_ntx(dir / "a.ntx", {"k", 0, 0, false}, {}), EINVAL);
  EXPECT_EQ(write_ntx(dir / "a.ntx", {"k", 331, 0, false}, {}), EINVAL);
  EXPECT_EQ(write_ntx(dir / "a.ntx", {"k", -5, 0, false}, {}), EINVAL);
  EXPECT_FALSE(std::filesystem::exists(dir / "a.ntx"));
  EXPECT_EQ(write_ntx(dir / "none" / "a.ntx", {"k", 10, 0, false}, char_entries(3, 10)), ENOENT);
}

TEST(NtxWriter, ExpressionIsStoredNulTerminated) {
  TempDir dir;
  ASSERT_EQ(write_ntx(dir / "x.ntx", {"-tc", 6, 0, true}, {}), 0);
  std::string f = read_file(dir / "x.ntx");
  EXPECT_EQ(f.substr(22, 4), std::string("-tc\0", 4));
  ASSERT_EQ(write_ntx(dir / "x.ntx", {std::string(300, 'e'), 6, 0, false}, {}), 0);
  f = read_file(dir / "x.ntx");
  EXPECT_EQ(f.substr(22, 256), std::string(255, 'e') + '\0');
  EXPECT_EQ(f[278], '\0');
}

// The shape of the tree for sizes around one page and well beyond.
TEST(NtxWriter, TreeIsBalancedAndWalksInTheGivenOrder) {
  for (int key_length : {10, 80}) {
    for (int n : {1, 2, 10, 11, 50, 51, 121, 3000}) {
      SCOPED_TRACE("key length " + std::to_string(key_length) + ", " + std::to_string(n) + " entries");
      TempDir dir;
      const std::vector<NtxEntry> es = char_entries(n, key_length);
      ASSERT_EQ(write_ntx(dir / "t.ntx", {"k", key_length, 0, false}, es), 0);
      const std::string f = read_file(dir / "t.ntx");
      Walk w = walk(f);
      ASSERT_EQ(w.problem, "");
      ASSERT_EQ(w.entries.size(), es.size());
      for (std::size_t i = 0; i < es.size(); ++i) {
        ASSERT_EQ(w.entries[i].first, es[i].recno) << i;
        ASSERT_EQ(w.entries[i].second, es[i].key) << i;
      }
      for (int d : w.leaf_depths) EXPECT_EQ(d, w.leaf_depths.front());
      for (unsigned c : w.page_counts) EXPECT_GE(c, 1u);
      const unsigned m = key_length == 10 ? 50 : 10;
      // As few pages as hold the entries: one page up to m, two levels from m + 1.
      EXPECT_EQ(w.leaf_depths.front() == 0, static_cast<unsigned>(n) <= m);
      EXPECT_EQ(f.size(), 1024 * (1 + w.page_counts.size()));
    }
  }
}

// The layout is fixed down to the page: 51 entries of 10-byte keys are two
// leaves of 25 with the 26th entry alone in the root.
TEST(NtxWriter, OnePageMoreSplitsEvenly) {
  TempDir dir;
  const auto es = char_entries(51, 10);
  ASSERT_EQ(write_ntx(dir / "t.ntx", {"k", 10, 0, false}, es), 0);
  const std::string f = read_file(dir / "t.ntx");
  ASSERT_EQ(f.size(), 4096u);
  EXPECT_EQ(u16(f, 1024), 25u);
  EXPECT_EQ(u16(f, 2048), 25u);
  EXPECT_EQ(u32(f, 4), 3072u);
  EXPECT_EQ(u16(f, 3072), 1u);
  const std::size_t slot0 = 3072 + u16(f, 3074), slot1 = 3072 + u16(f, 3076);
  EXPECT_EQ(u32(f, slot0), 1024u);
  EXPECT_EQ(u32(f, slot0 + 4), es[25].recno);
  EXPECT_EQ(u32(f, slot1), 2048u);
}

// Asked before each write: the size of the file then, so that the sizes
// tell the writes the file was given, in order.
class SizesAtWrites : public WriteGate {
 public:
  explicit SizesAtWrites(std::filesystem::path file) : file_(std::move(file)) { set_write_gate(this); }
  ~SizesAtWrites() override { set_write_gate(nullptr); }
  int before_write(const std::filesystem::path& file) override {
    if (file == file_) sizes.push_back(std::filesystem::file_size(file));
    return 0;
  }
  std::vector<std::uintmax_t> sizes;

 private:
  std::filesystem::path file_;
};

// The key pages reach the file in writes of a megabyte, as a buffer of
// 1024 pages filled level by level, in batches of at most 1024 pages,
// makes them (a batch that does not fit sends what is held first), and the
// header page last; whatever number of pages are laid out at once. A run
// killed between two writes leaves the pages of the writes before.
TEST(NtxWriter, PagesReachTheFileInWritesOfAThousandPages) {
  constexpr int kKeyLength = 80;  // 10 entries a page
  constexpr std::size_t kM = 10;
  // Leaf pages: two levels in one buffer; a level that sends the leaves'
  // rest; exactly one buffer; one page past the pages laid out at once;
  // several buffers and a level above the buffer.
  for (std::size_t leaves : {900u, 1500u, 1024u, 8193u, 12000u}) {
    SCOPED_TRACE(std::to_string(leaves) + " leaves");
    const std::size_t n = leaves * (kM + 1) - 1;
    std::vector<NtxEntry> es(n);
    for (std::size_t i = 0; i < n; ++i) {
      std::string k = std::to_string(1000000 + i);
      k.resize(kKeyLength, ' ');
      es[i] = {std::move(k), {}, static_cast<std::uint32_t>(i + 1)};
    }
    // The writes expected: pages per level, as few as hold the level's
    // entries, the entries between them going up.
    std::vector<std::uintmax_t> expected = {0};
    std::size_t held = 0, written = 0;
    const auto send = [&] {
      written += held;
      held = 0;
      expected.push_back(1024 * (1 + written));
    };
    for (std::size_t entries = n;;) {
      const std::size_t pages = entries <= kM ? 1 : (entries + 1 + kM) / (kM + 1);
      for (std::size_t first = 0; first < pages; first += 1024) {
        const std::size_t batch = std::min<std::size_t>(1024, pages - first);
        if (held + batch > 1024) send();
        held += batch;
      }
      if (pages == 1) break;
      entries = pages - 1;
    }
    send();  // what is held, then the header is written
    TempDir dir;
    const std::filesystem::path path = dir / "w.ntx";
    {
      SizesAtWrites gate(path);
      ASSERT_EQ(write_ntx(path, {"k", kKeyLength, 0, false}, es), 0);
      EXPECT_EQ(gate.sizes, expected);
    }
    const std::string f = read_file(path);
    EXPECT_EQ(f.size(), expected.back());
    Walk w = walk(f);
    ASSERT_EQ(w.problem, "");
    ASSERT_EQ(w.entries.size(), n);
    for (std::size_t i = 0; i < n; i += 997) EXPECT_EQ(w.entries[i].first, i + 1) << i;
    EXPECT_EQ(w.entries.back().first, n);
  }
}

TEST(NtxNumericKey, TextFormOfNumbers) {
  struct Case {
    double value;
    int length;
    int decimals;
    const char* key;
  };
  const std::vector<Case> cases = {
      {2.25, 10, 3, "000002.250"}, {-2.25, 10, 3, ",,,,,*.*',"}, {0, 6, 0, "000000"},
      {-1, 6, 0, ",,,,,+"},        {123456, 6, 0, "123456"},     {-12345, 6, 0, ",+*)('"},
      {-99999, 6, 0, ",#####"},    {1234567, 6, 0, "******"},    {7, 6, 2, "007.00"},
      {-0.5, 6, 2, ",,,.',"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ntx_numeric_key(NumberKey::of(decimal(c.value, c.decimals)), c.length, c.decimals), c.key)
        << c.value << " N(" << c.length << "," << c.decimals << ")";
}

TEST(NtxNumericKey, ByteOrderIsNumericOrder) {
  const std::vector<double> values = {-99999, -12000, -11999, -100, -20.5, -2.5, -2.25, -1,   -0.75, 0,
                                      0.25,   1,      2.25,   9.99, 10,    99,   100,   5000, 99999};
  for (std::size_t i = 1; i < values.size(); ++i) {
    std::string a = ntx_numeric_key(NumberKey::of(decimal(values[i - 1], 2)), 10, 2),
                b = ntx_numeric_key(NumberKey::of(decimal(values[i], 2)), 10, 2);
    EXPECT_LT(a, b) << values[i - 1] << " " << a << " / " << values[i] << " " << b;
  }
}

// --- the outside reader -------------------------------------------------

std::string expected_walk(const std::vector<NtxEntry>& es, const std::vector<std::string>& shown) {
  std::string out;
  for (std::size_t i = 0; i < es.size(); ++i) out += std::to_string(es[i].recno) + "\t" + shown[i] + "\n";
  return out;
}

TEST(NtxOutsideReader, PerlWalksCharacterIndexes) {
  if (!test::have_perl_xbase()) GTEST_SKIP() << "Perl XBase not installed";
  for (int key_length : {10, 80}) {
    for (int n : {1, 10, 50, 51, 3000}) {
      SCOPED_TRACE("key length " + std::to_string(key_length) + ", " + std::to_string(n) + " entries");
      TempDir dir;
      // Runs of equal keys, in ascending record number.
      std::vector<NtxEntry> es;
      std::vector<std::string> shown;
      for (int i = 0; i < n; ++i) {
        std::string k = "nm " + std::to_string(100000 + i / 3);  // fits in 10
        shown.push_back(k);
        k.resize(static_cast<std::size_t>(key_length), ' ');
        es.push_back({k, {}, static_cast<std::uint32_t>(n - i)});
      }
      for (std::size_t i = 0; i + 1 < es.size(); i += 3) {
        if (i + 2 < es.size()) std::swap(es[i].recno, es[i + 2].recno);
      }
      ASSERT_EQ(write_ntx(dir / "word.ntx", {"word", key_length, 0, false}, es), 0);
      EXPECT_EQ(test::perl_ntx_walk(dir / "word.ntx", 'C'), expected_walk(es, shown));
    }
  }
}

TEST(NtxOutsideReader, PerlWalksNumericIndexes) {
  if (!test::have_perl_xbase()) GTEST_SKIP() << "Perl XBase not installed";
  {
    // A descending citation count key (-tc): negatives, duplicates, zero.
    TempDir dir;
    const std::vector<std::int64_t> values = {-120, -45, -45, -3, -1, 0, 0, 2, 17};
    const std::vector<std::string> shown = {"-120", "-45", "-45", "-3", "-1", "0", "0", "2", "17"};
    std::vector<NtxEntry> es;
    for (std::size_t i = 0; i < values.size(); ++i)
      es.push_back({"", NumberKey::of(whole(values[i])), static_cast<std::uint32_t>(i + 1)});
    ASSERT_EQ(write_ntx(dir / "tc.ntx", {"-tc", 6, 0, true}, es), 0);
    EXPECT_EQ(test::perl_ntx_walk(dir / "tc.ntx", 'N'), expected_walk(es, shown));
  }
  {
    // Decimals, over several levels.
    TempDir dir;
    std::vector<NtxEntry> es;
    std::vector<std::string> shown;
    for (int i = 0; i < 3000; ++i) {
      const int cents = (i - 1500) * 25;  // -375.00 .. 374.75
      es.push_back({"", NumberKey::of(decimal(cents / 100.0, 2)), static_cast<std::uint32_t>(3000 - i)});
      std::string t = std::to_string(cents / 100.0);  // "12.500000"
      while (t.back() == '0') t.pop_back();
      if (t.back() == '.') t.pop_back();
      shown.push_back(t == "-0" ? "0" : t);
    }
    ASSERT_EQ(write_ntx(dir / "f.ntx", {"fwordcount", 10, 2, true}, es), 0);
    EXPECT_EQ(test::perl_ntx_walk(dir / "f.ntx", 'N'), expected_walk(es, shown));
  }
}

}  // namespace
}  // namespace kestrin
