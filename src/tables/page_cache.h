// The bytes of one open table file, held in pages of kPage bytes so that
// reads and writes of records cost no call to the system each.
//
// Contract:
// - read() and write() see the file as the writes so far have left it, the
//   unwritten changes included; bytes beyond the file's end read as 0.
// - write() changes the pages only. The changed bytes go to the file on
//   flush(), in ascending file order, through the WriteBack given (a page's
//   changed range is written, neighbouring ranges in one call), and also
//   whenever more than kDirtyLimit bytes wait, so a long append streams out
//   in large writes. A page that reached beyond the file's end when it was
//   loaded is let go once written, unless it holds the file's end (what is
//   appended is rarely read back soon), so appending a large table holds
//   little memory.
// - At most about kBudget bytes are held; beyond it the page loaded first is
//   let go (the changes written back first when it has any).
// - A failed write-back keeps every change (a later flush tries again) and
//   returns the errno; a failed read returns the errno and reads nothing.
// - forget() drops every page, changes too: for when the file was changed
//   around the cache (a pack), after a flush.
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
  static constexpr std::size_t kDirtyLimit = 8 * 1024 * 1024;

  // Writes the parts back to back from offset, all of them; 0 or the errno.
  using WriteBack = std::function<int(const iovec* parts, int count, off_t offset)>;

  PageCache(int fd, off_t file_size, WriteBack write_back);

  // The bytes [offset, offset + size) into out; 0 or the errno.
  int read(off_t offset, char* out, std::size_t size);
  // Changes [offset, offset + bytes.size()); 0, or the errno of a write-back
  // made to stay within the limits (the change is then made, or made in
  // part when room for a page could not be made).
  int write(off_t offset, std::string_view bytes);
  // Writes every change back; 0 or the errno.
  int flush();
  // Writes [offset, offset + bytes.size()) to the file at once, in one
  // write, and then into the pages that hold those bytes; nothing changes
  // when the write fails. For a cache without changes waiting there.
  int write_through(off_t offset, std::string_view bytes);
  // The same for two runs of bytes side by side, in one write.
  int write_through(off_t offset, std::string_view first, std::string_view second);
  // Puts bytes that are already in the file at offset into the pages that
  // hold them (those loaded; nothing is loaded or written).
  void refresh(off_t offset, std::string_view bytes);
  void forget(off_t file_size);

  bool changed() const { return !dirty_.empty(); }
  bool cut_short() const { return cut_short_; }
  // The file's size as far as written back or found at the start.
  off_t file_size() const { return file_size_; }
  std::size_t held_bytes() const { return held_ * kPage; }

 private:
  struct Page {
    std::unique_ptr<char[]> bytes;
    std::size_t lo = kPage;  // changed range [lo, hi); empty when lo >= hi
    std::size_t hi = 0;
    std::size_t valid = 0;   // bytes [0, valid) are the file's or written; the rest is made 0 when touched
    bool fresh = false;      // reached beyond the file's end when loaded
    bool dirty() const { return lo < hi; }
  };
  // The page of that number, loaded when missing; nullptr with errno set.
  Page* page(std::size_t number);
  static void reach(Page& p, std::size_t end);  // bytes up to end made valid (0 beyond the file)
  int make_room();
  void let_go(std::size_t number);  // its bytes are kept for the next page

  int fd_;
  off_t file_size_;
  WriteBack write_back_;
  std::vector<std::unique_ptr<Page>> pages_;  // by page number
  std::deque<std::size_t> loaded_;            // page numbers, first loaded first
  std::vector<std::size_t> dirty_;            // page numbers with changes, unordered
  std::vector<std::unique_ptr<char[]>> spare_;  // bytes of pages let go, for reuse
  std::vector<iovec> parts_;                    // of the write-back in progress
  std::size_t held_ = 0;
  std::size_t dirty_bytes_ = 0;
  bool cut_short_ = false;
};

// Writes all the parts back to back from offset, retrying short writes and
// interruptions; 0 or the errno.
int pwritev_all(int fd, const iovec* parts, int count, off_t offset);

}  // namespace kestrin
