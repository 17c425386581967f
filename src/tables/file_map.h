// A shared mapping of the first bytes of an open table file, through which
// the records that were in the file when it was opened are read and changed
// in place.
//
// A change made through the mapping is in the kernel's copy of the file the
// moment it is made, as a write() would have put it there: another process
// reading the file sees it, and it stays when this process is killed. It
// costs no system call, so a stage that sets a field of every record does
// not make one write per record.
//
// Contract:
// - map() maps [0, size) of the descriptor shared, read-write (or read-only
//   when not `writable`, for a descriptor open for reading), whatever its
//   size, with room behind it to grow at the same addresses (address space
//   reserved, no memory); or maps nothing (covers() is then false
//   everywhere): when size is 0, when the mapping is writable and the file
//   system may need new room to overwrite bytes in place (copy-on-write
//   file systems), or when the system refuses.
// - extend() maps the file's bytes up to a larger size (records appended
//   since) at the same addresses, so that views stay valid; false when the
//   room reserved is too small or the system refuses (the bytes beyond stay
//   uncovered then). The bytes mapped must be in the file when mapped.
// - The bytes mapped must stay within the file: whoever shrinks the file
//   first calls map() again with the new size (or 0).
// - covers(at, n) tells whether [at, at + n) is mapped; view() shows and
//   write() changes the bytes of a covered range. release() lets the
//   process's memory go of a covered range it has read (the bytes stay in
//   the file and in the kernel's copy; a later access finds them again), so
//   that a pass over a large table holds no more of it than it is reading.
// - A page the file cannot give (past its end, when another program cut it;
//   a hole on a full disk) does not end the process (tables/map_faults.h):
//   the access completes on a private copy of the file's bytes there and
//   faulted() turns true. write() returns false when its change met such a
//   page (the change is then not in the file). remap() maps the whole range
//   from the file again, at the same addresses, so that views stay valid,
//   and clears the mark; should the system refuse, the range holds a
//   private copy of the file's bytes and covers nothing from then on (the
//   mark is cleared then too).
#pragma once

#include <sys/types.h>

#include <atomic>
#include <cstddef>
#include <string_view>

#include "tables/map_faults.h"

namespace kestrin {

class FileMap {
 public:
  // The room reserved behind a mapping: as much again as it maps, and at
  // least this, so that a table made empty and filled by appends (geo.dbf:
  // 200 MB at ten times the no-matrix data) stays mapped whole.
  static constexpr std::size_t kMinRoom = std::size_t{4} << 30;

  FileMap() = default;
  ~FileMap();
  FileMap(const FileMap&) = delete;
  FileMap& operator=(const FileMap&) = delete;

  void map(int fd, off_t size, bool writable = true);
  bool extend(off_t size);
  void unmap();

  bool covers(off_t at, std::size_t n) const {
    return usable_ != nullptr && at >= 0 && n <= size_ && static_cast<std::size_t>(at) <= size_ - n;
  }
  std::string_view view(off_t at, std::size_t n) const { return std::string_view(bytes_ + at, n); }
  bool write(off_t at, std::string_view bytes);
  void release(off_t at, std::size_t n);
  // Whether anything is mapped (and may be extended).
  bool mapped() const { return usable_ != nullptr; }

  bool faulted() const { return faulted(fault_mark()); }
  // The mark faulted() reads, to be read where the mapping is out of sight;
  // it stays where it is until the next map() or unmap().
  const std::atomic<int>* fault_mark() const { return slot_ != nullptr ? &slot_->faulted : &MapFaults::never(); }
  static bool faulted(const std::atomic<int>* mark) {
    // The handler sets the mark during the accesses made before: they must
    // not be moved after this read.
    std::atomic_signal_fence(std::memory_order_seq_cst);
    return mark->load(std::memory_order_relaxed) != 0;
  }
  void remap();

 private:
  char* bytes_ = nullptr;
  char* usable_ = nullptr;  // bytes_, or nullptr once the range is no longer the file's
  std::size_t size_ = 0;
  std::size_t room_ = 0;  // bytes of address space held from bytes_ on
  int fd_ = -1;
  int protection_ = 0;
  MapSlot* slot_ = nullptr;
};

}  // namespace kestrin
