#include "tables/file_map.h"

#include <sys/mman.h>
#include <sys/vfs.h>

#include <cstring>

namespace kestrin {

namespace {

// File systems that overwrite a file's bytes where they lie, so that a
// change of bytes already in the file never needs room of its own.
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
  void* p = ::mmap(nullptr, static_cast<std::size_t>(size), writable ? PROT_READ | PROT_WRITE : PROT_READ,
                   MAP_SHARED, fd, 0);
  if (p == MAP_FAILED) return;
  bytes_ = static_cast<char*>(p);
  size_ = static_cast<std::size_t>(size);
}

void FileMap::unmap() {
  if (bytes_ != nullptr) ::munmap(bytes_, size_);
  bytes_ = nullptr;
  size_ = 0;
}

void FileMap::write(off_t at, std::string_view bytes) {
  std::memcpy(bytes_ + at, bytes.data(), bytes.size());
}

}  // namespace kestrin
