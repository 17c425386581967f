#include "tables/file_map.h"

#include <sys/mman.h>
#include <sys/vfs.h>
#include <unistd.h>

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

}  // namespace

FileMap::~FileMap() { unmap(); }

void FileMap::map(int fd, off_t size, bool writable) {
  unmap();
  if (size <= 0 || static_cast<std::size_t>(size) > kMaxBytes || (writable && !overwrites_in_place(fd))) return;
  const auto n = static_cast<std::size_t>(size);
  const int protection = writable ? PROT_READ | PROT_WRITE : PROT_READ;
  void* p = ::mmap(nullptr, n, protection, MAP_SHARED, fd, 0);
  if (p == MAP_FAILED) return;
  MapSlot* slot = MapFaults::enrol(static_cast<char*>(p), n, fd);
  if (slot == nullptr) {  // a fault could not be caught: read by calls instead
    ::munmap(p, n);
    return;
  }
  bytes_ = usable_ = static_cast<char*>(p);
  size_ = n;
  fd_ = fd;
  protection_ = protection;
  slot_ = slot;
}

void FileMap::unmap() {
  if (bytes_ == nullptr) return;
  MapFaults::leave(slot_);
  ::munmap(bytes_, size_);
  bytes_ = usable_ = nullptr;
  size_ = 0;
  fd_ = -1;
  slot_ = nullptr;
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
