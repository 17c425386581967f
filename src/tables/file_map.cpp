#include "tables/file_map.h"

#include <sys/mman.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

namespace kestrin {

namespace {

// File systems that overwrite a file's bytes where they lie, so that a
// change of bytes already in the file needs no room of its own (but in a
// hole of a sparse file).
bool overwrites_in_place(int fd) {
  constexpr long kExt = 0xEF53;        // ext2, ext3, ext4
  constexpr long kTmpfs = 0x01021994;
  struct statfs fs {};
  if (::fstatfs(fd, &fs) != 0) return false;
  const long type = static_cast<long>(fs.f_type);
  return type == kExt || type == kTmpfs;
}

std::size_t page_size() {
  static const std::size_t page = [] {
    const long p = ::sysconf(_SC_PAGESIZE);
    return p > 0 ? static_cast<std::size_t>(p) : std::size_t{4096};
  }();
  return page;
}

std::size_t round_up(std::size_t n) { return (n + page_size() - 1) / page_size() * page_size(); }

}  // namespace

FileMap::~FileMap() { unmap(); }

void FileMap::map(int fd, off_t size, bool writable) {
  unmap();
  if (size <= 0 || (writable && !overwrites_in_place(fd))) return;
  const auto n = static_cast<std::size_t>(size);
  const int protection = writable ? PROT_READ | PROT_WRITE : PROT_READ;
  // Address space for the records to come, then the file over its start.
  std::size_t room = round_up(n + std::max(n, kMinRoom));
  void* base = ::mmap(nullptr, room, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (base == MAP_FAILED) {  // a limit on address space: the file alone
    base = nullptr;
    room = round_up(n);
  }
  void* p = ::mmap(base, n, protection, MAP_SHARED | (base != nullptr ? MAP_FIXED : 0), fd, 0);
  if (p == MAP_FAILED) {
    if (base != nullptr) ::munmap(base, room);
    return;
  }
  MapSlot* slot = MapFaults::enrol(static_cast<char*>(p), n, fd);
  if (slot == nullptr) {  // a fault could not be caught: read by calls instead
    ::munmap(p, room);
    return;
  }
  bytes_ = usable_ = static_cast<char*>(p);
  size_ = n;
  room_ = room;
  fd_ = fd;
  protection_ = protection;
  slot_ = slot;
}

bool FileMap::extend(off_t size) {
  if (usable_ == nullptr || size < 0) return false;
  const auto n = static_cast<std::size_t>(size);
  if (n <= size_) return true;
  if (n > room_) return false;
  // From the page that holds the old end on: the pages before stay as they are.
  const std::size_t from = size_ / page_size() * page_size();
  if (::mmap(bytes_ + from, n - from, protection_, MAP_SHARED | MAP_FIXED, fd_, static_cast<off_t>(from)) ==
      MAP_FAILED) {
    // The range may have lost its old pages: the whole of it from the file again.
    remap();
    return false;
  }
  size_ = n;
  slot_->size.store(n, std::memory_order_release);
  return true;
}

void FileMap::unmap() {
  if (bytes_ == nullptr) return;
  MapFaults::leave(slot_);
  ::munmap(bytes_, room_);
  bytes_ = usable_ = nullptr;
  size_ = 0;
  room_ = 0;
  fd_ = -1;
  slot_ = nullptr;
}

void FileMap::release(off_t at, std::size_t n) {
  if (usable_ == nullptr || !covers(at, n)) return;
  const std::size_t from = round_up(static_cast<std::size_t>(at));
  const std::size_t to = (static_cast<std::size_t>(at) + n) / page_size() * page_size();
  if (from < to) ::madvise(bytes_ + from, to - from, MADV_DONTNEED);
}

bool FileMap::write(off_t at, std::string_view bytes) {
  std::memcpy(bytes_ + at, bytes.data(), bytes.size());
  return !faulted();
}

void FileMap::remap() {
  if (bytes_ == nullptr) return;
  if (::mmap(bytes_, size_, protection_, MAP_SHARED | MAP_FIXED, fd_, 0) != MAP_FAILED) {
    slot_->faulted.store(0, std::memory_order_relaxed);
    return;
  }
  // The range may be gone: private memory there holds the file's bytes as
  // they are now, so that views stay valid, and nothing is covered from now
  // on (reads and changes go by calls).
  usable_ = nullptr;
  if (::mmap(bytes_, size_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0) != MAP_FAILED) {
    for (std::size_t done = 0; done < size_;) {
      const ssize_t n = ::pread(fd_, bytes_ + done, size_ - done, static_cast<off_t>(done));
      if (n <= 0) break;
      done += static_cast<std::size_t>(n);
    }
  }
  slot_->faulted.store(0, std::memory_order_relaxed);  // private memory faults no more
}

}  // namespace kestrin
