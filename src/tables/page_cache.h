// The bytes of one open table file that cannot be mapped (a file system
// that does not overwrite in place, a limit on address space), held in
// pages of kPage bytes so that reads of records cost no call to the system
// each.
//
// Contract:
// - read() sees the file as the writes made through the cache have left it;
//   bytes beyond the file's end read as 0.
// - write_through() writes bytes to the file at once, in one call through
//   the Writer given, and then into the pages that hold them (those loaded;
//   nothing is loaded for a write, so appending holds no memory); a failed
//   write changes nothing.
// - At most about kBudget bytes are held; beyond it the page loaded first is
//   let go.
// - A failed read returns the errno and reads nothing.
// - forget() drops every page: for when the file was changed around the
//   cache (a pack).
// - cut_short() tells whether a page read found the file shorter than the
//   size the cache knew (another program cut it); those bytes read as 0.
#pragma once

#include <sys/types.h>
#include <sys/uio.h>

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string_view>
#include <vector>

namespace kestrin {

class PageCache {
 public:
  static constexpr std::size_t kPage = 64 * 1024;
  static constexpr std::size_t kBudget = 48 * 1024 * 1024;

  // Writes the parts back to back from offset, all of them; 0 or the errno.
  using Writer = std::function<int(const iovec* parts, int count, off_t offset)>;

  PageCache(int fd, off_t file_size, Writer writer);

  // The bytes [offset, offset + size) into out; 0 or the errno.
  int read(off_t offset, char* out, std::size_t size);
  // Writes [offset, offset + bytes.size()) to the file at once, in one
  // write, and then into the pages that hold those bytes; nothing changes
  // when the write fails. 0 or the errno.
  int write_through(off_t offset, std::string_view bytes);
  // The same for two runs of bytes side by side, in one write.
  int write_through(off_t offset, std::string_view first, std::string_view second);
  // Puts bytes that are already in the file at offset into the pages that
  // hold them (those loaded; nothing is loaded or written).
  void refresh(off_t offset, std::string_view bytes);
  void forget(off_t file_size);

  bool cut_short() const { return cut_short_; }
  // The file's size as far as written or found at the start.
  off_t file_size() const { return file_size_; }
  std::size_t held_bytes() const { return held_ * kPage; }

 private:
  struct Page {
    std::unique_ptr<char[]> bytes;
    std::size_t valid = 0;  // bytes [0, valid) are the file's; the rest is made 0 when read
  };
  // The page of that number, loaded when missing; nullptr with errno set.
  Page* page(std::size_t number);
  static void reach(Page& p, std::size_t end);  // bytes up to end made valid (0 beyond the file)
  void make_room();
  void let_go(std::size_t number);  // its bytes are kept for the next page

  int fd_;
  off_t file_size_;
  Writer writer_;
  std::vector<std::unique_ptr<Page>> pages_;  // by page number
  std::deque<std::size_t> loaded_;            // page numbers, first loaded first
  std::vector<std::unique_ptr<char[]>> spare_;  // bytes of pages let go, for reuse
  std::size_t held_ = 0;
  bool cut_short_ = false;
};

// Writes all the parts back to back from offset, retrying short writes and
// interruptions; 0 or the errno.
int pwritev_all(int fd, const iovec* parts, int count, off_t offset);

}  // namespace kestrin
