// The page cache under the DBF file: what reads see, when and how changes
// reach the file, and how much it holds.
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

// A file with a cache over it; every write-back is recorded (offset, bytes)
// and made, unless `failing` holds an errno.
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

TEST(PageCache, ReadsSeeChangesThatTheFileGetsOnlyAtFlush) {
  Cached c("0123456789");
  EXPECT_EQ(c.read(2, 5), "23456");
  ASSERT_EQ(c.cache->write(3, "abc"), 0);
  ASSERT_EQ(c.cache->write(12, "XY"), 0);  // beyond the end: the gap reads as 0
  EXPECT_EQ(c.read(0, 14), std::string("012abc6789\0\0XY", 14));
  EXPECT_EQ(c.on_disk(), "0123456789");
  EXPECT_TRUE(c.cache->changed());
  ASSERT_EQ(c.cache->flush(), 0);
  EXPECT_FALSE(c.cache->changed());
  // One page, one write: from the first changed byte to the last.
  ASSERT_EQ(c.writes.size(), 1u);
  EXPECT_EQ(c.writes[0], std::make_pair(off_t{3}, std::size_t{11}));
  EXPECT_EQ(c.on_disk(), std::string("012abc6789\0\0XY", 14));
  EXPECT_EQ(c.cache->file_size(), 14);
  ASSERT_EQ(c.cache->flush(), 0);
  EXPECT_EQ(c.writes.size(), 1u);  // nothing left to write
}

TEST(PageCache, WritesBackInFileOrderJoiningRangesThatMeet) {
  Cached c(std::string(4 * kPage, '.'));
  // Written out of order: the end of page 2 and the start of page 3 meet,
  // page 0 stands alone.
  ASSERT_EQ(c.cache->write(static_cast<off_t>(3 * kPage), "cc"), 0);
  ASSERT_EQ(c.cache->write(static_cast<off_t>(3 * kPage - 2), "bb"), 0);
  ASSERT_EQ(c.cache->write(5, "a"), 0);
  ASSERT_EQ(c.cache->flush(), 0);
  ASSERT_EQ(c.writes.size(), 2u);
  EXPECT_EQ(c.writes[0], std::make_pair(off_t{5}, std::size_t{1}));
  EXPECT_EQ(c.writes[1], std::make_pair(static_cast<off_t>(3 * kPage - 2), std::size_t{4}));
  std::string want(4 * kPage, '.');
  want.replace(5, 1, "a");
  want.replace(3 * kPage - 2, 4, "bbcc");
  EXPECT_EQ(c.on_disk(), want);
}

TEST(PageCache, LongAppendStreamsOutAndLetsItsPagesGo) {
  Cached c("H");
  const std::string record(1000, 'r');
  off_t at = 1;
  std::size_t most_held = 0;
  while (at < static_cast<off_t>(3 * PageCache::kDirtyLimit)) {
    ASSERT_EQ(c.cache->write(at, record), 0);
    at += static_cast<off_t>(record.size());
    most_held = std::max(most_held, c.cache->held_bytes());
  }
  // Written back whenever the changes passed the limit, in large writes.
  ASSERT_GE(c.writes.size(), 2u);
  for (const auto& w : c.writes) EXPECT_GT(w.second, PageCache::kDirtyLimit);
  EXPECT_LE(most_held, PageCache::kDirtyLimit + 2 * kPage);
  ASSERT_EQ(c.cache->flush(), 0);
  EXPECT_LE(c.cache->held_bytes(), kPage);
  EXPECT_EQ(c.on_disk().size(), static_cast<std::size_t>(at));
  EXPECT_EQ(c.read(at - 3, 3), "rrr");  // read back from the file
}

TEST(PageCache, HoldsAtMostItsBudgetOnALongWalk) {
  const std::size_t pages = PageCache::kBudget / kPage + 8;
  std::string bytes(pages * kPage, '\0');
  for (std::size_t p = 0; p < pages; ++p) bytes[p * kPage] = static_cast<char>('A' + p % 26);
  Cached c(bytes);
  ASSERT_EQ(c.cache->write(1, "z"), 0);  // a change in the first page, which goes first
  for (std::size_t p = 0; p < pages; ++p) {
    ASSERT_EQ(c.read(static_cast<off_t>(p * kPage), 1), std::string(1, static_cast<char>('A' + p % 26)));
    ASSERT_LE(c.cache->held_bytes(), PageCache::kBudget);
  }
  // The changed page was written back before it was let go.
  EXPECT_EQ(c.on_disk().substr(0, 2), "Az");
  EXPECT_EQ(c.read(0, 2), "Az");
}

TEST(PageCache, FailedWriteBackKeepsTheChangesForALaterFlush) {
  Cached c("abcdef");
  ASSERT_EQ(c.cache->write(1, "XY"), 0);
  c.failing = ENOSPC;
  EXPECT_EQ(c.cache->flush(), ENOSPC);
  EXPECT_TRUE(c.cache->changed());
  EXPECT_EQ(c.read(0, 6), "aXYdef");
  EXPECT_EQ(c.on_disk(), "abcdef");
  c.failing = 0;
  EXPECT_EQ(c.cache->flush(), 0);
  EXPECT_EQ(c.on_disk(), "aXYdef");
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
