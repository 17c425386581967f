/*
 * Serves reads of a file from 64 KB pages loaded on demand, and sends writes to the file before
 * copying them into pages already loaded. Reading goes from read() through page(), which makes
 * room, takes a spare buffer if there is one and fills it. pages_, loaded_ and held_ describe the
 * same pages and must be kept in agreement. The vectored write at the top stands apart and uses
 * none of the cache's state.
 */
#include "tables/page_cache.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <utility>

#include "base/bytes.h"

namespace kestrin {

namespace {

constexpr std::size_t kMaxSpare = 16;  // page buffers kept for reuse


}  // namespace

int pwritev_all(int fd, const iovec* parts, int count, off_t offset) {
  std::size_t total = 0;
  for (int i = 0; i < count; ++i) total += parts[i].iov_len;
  ssize_t first_try = 0;
  do {
    first_try = ::pwritev(fd, parts, count, offset);
  } while (first_try < 0 && errno == EINTR);
  if (first_try < 0) return errno;
  if (static_cast<std::size_t>(first_try) == total) return 0;
  // Nothing was written although bytes were asked for; trying again could loop without end, so it
  // is reported as an I/O error.
  if (first_try == 0) return EIO;
  // A short write: the rest part by part.
  std::vector<iovec> rest(parts, parts + count);
  {
    offset += first_try;
    auto done = static_cast<std::size_t>(first_try);
    // Parts written whole are passed over and the next is cut at its front: with parts of 10, 20
    // and 5 bytes and 15 written, skip is 1 and the second part goes on from its byte 5 with 15
    // left.
    std::size_t skip = 0;
    while (skip < rest.size() && done >= rest[skip].iov_len) done -= rest[skip++].iov_len;
    rest.erase(rest.begin(), rest.begin() + static_cast<std::ptrdiff_t>(skip));
    if (!rest.empty()) {
      rest[0].iov_base = static_cast<char*>(rest[0].iov_base) + done;
      rest[0].iov_len -= done;
    }
  }
  std::size_t first = 0;
  while (first < rest.size()) {
    ssize_t n = ::pwritev(fd, rest.data() + first, static_cast<int>(rest.size() - first), offset);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (n == 0) return EIO;
    offset += n;
    auto done = static_cast<std::size_t>(n);
    while (first < rest.size() && done >= rest[first].iov_len) done -= rest[first++].iov_len;
    if (first < rest.size()) {
      rest[first].iov_base = static_cast<char*>(rest[first].iov_base) + done;
      rest[first].iov_len -= done;
    }
  }
  return 0;
}

PageCache::PageCache(int fd, off_t file_size, Writer writer)
    : fd_(fd), file_size_(file_size), writer_(std::move(writer)) {}

void PageCache::make_room() {
  // The budget comes to 768 pages; at that count the oldest goes before another is loaded.
  while (held_ >= kBudget / kPage && !loaded_.empty()) {
    const std::size_t victim = loaded_.front();
    loaded_.pop_front();
    if (pages_[victim]) let_go(victim);
  }
}

// Leaves the number in loaded_, so the caller takes it out: make_room() before the call, forget()
// afterwards.
void PageCache::let_go(std::size_t number) {
  if (spare_.size() < kMaxSpare) spare_.push_back(std::move(pages_[number]->bytes));
  pages_[number].reset();
  --held_;
}

// The pointer holds until a later load or forget() lets this page go. A failed read returns before
// the page is entered, so no count or list has to be undone.
PageCache::Page* PageCache::page(std::size_t number) {
  if (number < pages_.size() && pages_[number]) return pages_[number].get();
  make_room();
  if (number >= pages_.size()) pages_.resize(number + 1);
  auto p = std::make_unique<Page>();
  if (spare_.empty()) {
    p->bytes.reset(new char[kPage]);
  } else {
    p->bytes = std::move(spare_.back());
    spare_.pop_back();
  }
  const off_t start = static_cast<off_t>(number * kPage);
  std::size_t got = 0;
  if (start < file_size_) {
    // The last page is asked for just what the file has: at 100000 bytes page 1 starts at 65536
    // and wants 34464, so getting fewer means the file has shrunk.
    const auto wanted = static_cast<std::size_t>(std::min<off_t>(static_cast<off_t>(kPage), file_size_ - start));
    const ssize_t n = pread_all(fd_, p->bytes.get(), wanted, start);
    if (n < 0) return nullptr;
    got = static_cast<std::size_t>(n);
    if (got < wanted) cut_short_ = true;
  }
  p->valid = got;
  pages_[number] = std::move(p);
  loaded_.push_back(number);
  ++held_;
  return pages_[number].get();
}

// Zeroing waits until bytes past valid are needed; below valid it would wipe the file's data.
void PageCache::reach(Page& p, std::size_t end) {
  if (end <= p.valid) return;
  std::memset(p.bytes.get() + p.valid, 0, end - p.valid);
  p.valid = end;
}

int PageCache::read(off_t offset, char* out, std::size_t size) {
  while (size > 0) {
    const auto at = static_cast<std::size_t>(offset);
    Page* p = page(at / kPage);
    if (p == nullptr) return errno != 0 ? errno : EIO;
    const std::size_t in_page = at % kPage;
    const std::size_t n = std::min(size, kPage - in_page);
    reach(*p, in_page + n);
    std::memcpy(out, p->bytes.get() + in_page, n);
    out += n;
    offset += static_cast<off_t>(n);
    size -= n;
  }
  return 0;
}

int PageCache::write_through(off_t offset, std::string_view bytes) {
  iovec part{const_cast<char*>(bytes.data()), bytes.size()};
  if (int e = writer_(&part, 1, offset); e != 0) return e;
  file_size_ = std::max(file_size_, offset + static_cast<off_t>(bytes.size()));
  refresh(offset, bytes);
  return 0;
}

int PageCache::write_through(off_t offset, std::string_view first, std::string_view second) {
  iovec parts[2] = {{const_cast<char*>(first.data()), first.size()}, {const_cast<char*>(second.data()), second.size()}};
  if (int e = writer_(parts, 2, offset); e != 0) return e;
  const off_t second_at = offset + static_cast<off_t>(first.size());
  file_size_ = std::max(file_size_, second_at + static_cast<off_t>(second.size()));
  refresh(offset, first);
  refresh(second_at, second);
  return 0;
}

void PageCache::refresh(off_t offset, std::string_view bytes) {
  while (!bytes.empty()) {
    const auto at = static_cast<std::size_t>(offset);
    const std::size_t number = at / kPage;
    const std::size_t in_page = at % kPage;
    const std::size_t n = std::min(bytes.size(), kPage - in_page);
    if (number < pages_.size() && pages_[number]) {
      Page& p = *pages_[number];
      // A write may start beyond the valid bytes; the gap is made 0 first, since raising valid
      // would otherwise expose whatever the reused buffer held.
      reach(p, in_page);
      std::memcpy(p.bytes.get() + in_page, bytes.data(), n);
      p.valid = std::max(p.valid, in_page + n);
    }
    offset += static_cast<off_t>(n);
    bytes.remove_prefix(n);
  }
}

void PageCache::forget(off_t file_size) {
  for (std::size_t number = 0; number < pages_.size(); ++number)
    if (pages_[number]) let_go(number);
  pages_.clear();
  loaded_.clear();
  held_ = 0;
  file_size_ = file_size;
}

}  // namespace kestrin
