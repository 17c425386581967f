// The page cache under a DBF file that is not mapped: what reads see, how
// changes reach the file, and how much it holds.
#include "tables/page_cache.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <utility>
#include <vector>

#include "support/test_support.h"

namespace kestrin::test {
namespace {

constexpr std::size_t kPage = PageCache::kPage;

// A file with a cache over it; every write is recorded (offset, bytes) and
// made, unless `failing` holds an errno.
struct Cached {
  explicit Cached(const std::string& initial) {
    write_file(dir / "t.dbf", initial);
    fd = ::open((dir / "t.dbf").c_str(), O_RDWR);
    cache = std::make_unique<PageCache>(fd, static_cast<off_t>(initial.size()),
                                        [this](const iovec* parts, int count, off_t offset) {
                                          if (failing != 0) return failing;
                                          std::size_t total = 0;
                                          for (int i = 0; i < count; ++i) total += parts[i].iov_len;
                                          writes.emplace_back(offset, total);
                                          return pwritev_all(fd, parts, count, offset);
                                        });
  }
  ~Cached() { ::close(fd); }
  std::string on_disk() const { return read_file(dir / "t.dbf"); }
  std::string read(off_t at, std::size_t n) {
    std::string out(n, '?');
    EXPECT_EQ(cache->read(at, out.data(), n), 0);
    return out;
  }

  TempDir dir;
  int fd = -1;
  int failing = 0;
  std::vector<std::pair<off_t, std::size_t>> writes;
  std::unique_ptr<PageCache> cache;
};

TEST(PageCache, ChangesGoToTheFileAtOnceAndIntoThePagesHeld) {
  Cached c("0123456789");
  EXPECT_EQ(c.read(2, 5), "23456");
  ASSERT_EQ(c.cache->write_through(3, "abc"), 0);
  EXPECT_EQ(c.on_disk(), "012abc6789");
  ASSERT_EQ(c.cache->write_through(12, "XY", "Z"), 0);  // beyond the end: the gap reads as 0
  EXPECT_EQ(c.on_disk(), std::string("012abc6789\0\0XYZ", 15));
  EXPECT_EQ(c.read(0, 15), std::string("012abc6789\0\0XYZ", 15));
  // One write each, of the bytes given.
  ASSERT_EQ(c.writes.size(), 2u);
  EXPECT_EQ(c.writes[0], std::make_pair(off_t{3}, std::size_t{3}));
  EXPECT_EQ(c.writes[1], std::make_pair(off_t{12}, std::size_t{3}));
  EXPECT_EQ(c.cache->file_size(), 15);
}

TEST(PageCache, AppendingHoldsNoPages) {
  Cached c("H");
  const std::string record(1000, 'r');
  off_t at = 1;
  while (at < static_cast<off_t>(4 * kPage)) {
    ASSERT_EQ(c.cache->write_through(at, record), 0);
    at += static_cast<off_t>(record.size());
  }
  EXPECT_EQ(c.cache->held_bytes(), 0u);
  EXPECT_EQ(c.on_disk().size(), static_cast<std::size_t>(at));
  EXPECT_EQ(c.read(at - 3, 3), "rrr");  // read back from the file
}

TEST(PageCache, HoldsAtMostItsBudgetOnALongWalk) {
  const std::size_t pages = PageCache::kBudget / kPage + 8;
  std::string bytes(pages * kPage, '\0');
  for (std::size_t p = 0; p < pages; ++p) bytes[p * kPage] = static_cast<char>('A' + p % 26);
  Cached c(bytes);
  EXPECT_EQ(c.read(0, 1), "A");
  ASSERT_EQ(c.cache->write_through(1, "z"), 0);  // a change in the first page, which goes first
  for (std::size_t p = 0; p < pages; ++p) {
    ASSERT_EQ(c.read(static_cast<off_t>(p * kPage), 1), std::string(1, static_cast<char>('A' + p % 26)));
    ASSERT_LE(c.cache->held_bytes(), PageCache::kBudget);
  }
  EXPECT_EQ(c.on_disk().substr(0, 2), "Az");
  EXPECT_EQ(c.read(0, 2), "Az");  // read again from the file
}

TEST(PageCache, AFailedWriteChangesNothing) {
  Cached c("abcdef");
  EXPECT_EQ(c.read(0, 6), "abcdef");
  c.failing = ENOSPC;
  EXPECT_EQ(c.cache->write_through(1, "XY"), ENOSPC);
  EXPECT_EQ(c.read(0, 6), "abcdef");
  EXPECT_EQ(c.on_disk(), "abcdef");
  EXPECT_EQ(c.cache->file_size(), 6);
}

TEST(PageCache, ForgetReadsTheFileAnew) {
  Cached c("abcdef");
  EXPECT_EQ(c.read(0, 3), "abc");
  write_file(c.dir / "t.dbf", "uvw");  // same file, changed around the cache
  EXPECT_EQ(c.read(0, 3), "abc");
  c.cache->forget(3);
  EXPECT_EQ(c.cache->file_size(), 3);
  EXPECT_EQ(c.read(0, 3), "uvw");
}

TEST(PageCache, WritevAllFinishesEveryPart) {
  TempDir dir;
  write_file(dir / "f", "");
  int fd = ::open((dir / "f").c_str(), O_RDWR);
  std::string a = "first ", b(3 * kPage, 'b'), c = " last";
  iovec parts[3] = {{a.data(), a.size()}, {b.data(), b.size()}, {c.data(), c.size()}};
  EXPECT_EQ(pwritev_all(fd, parts, 3, 2), 0);
  ::close(fd);
  EXPECT_EQ(read_file(dir / "f"), std::string(2, '\0') + a + b + c);
}

}  // namespace
}  // namespace kestrin::test
