/*
 * Loops over partial transfers so that callers see one whole write or read at a file offset, and
 * folds a key's bytes into a 64-bit hash.
 */
#include "base/bytes.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace kestrin {

std::uint64_t hash_bytes(std::string_view key) {
  std::uint64_t h = 0x9E3779B97F4A7C15ULL ^ key.size();
  std::size_t i = 0;
  for (; i + 8 <= key.size(); i += 8) {
    std::uint64_t w = 0;
    // Copied because key data need not be aligned; the word takes the machine's byte order, so
    // hashes differ between byte orders.
    std::memcpy(&w, key.data() + i, 8);
    h = (h ^ w) * 0xBF58476D1CE4E5B9ULL;
    h ^= h >> 31;
  }
  for (; i < key.size(); ++i) h = (h ^ static_cast<unsigned char>(key[i])) * 0x94D049BB133111EBULL;
  return h ^ (h >> 29);
}

int pwrite_all(int fd, const char* data, std::size_t size, off_t offset) {
  while (size > 0) {
    ssize_t n = ::pwrite(fd, data, size, offset);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    // With bytes still to write, a count of zero could repeat this loop forever, so it ends as an
    // I/O error.
    if (n == 0) return EIO;
    data += n;
    size -= static_cast<std::size_t>(n);
    offset += n;
  }
  return 0;
}

ssize_t pread_all(int fd, char* data, std::size_t size, off_t offset) {
  std::size_t done = 0;
  while (done < size) {
    ssize_t n = ::pread(fd, data + done, size - done, offset + static_cast<off_t>(done));
    if (n < 0) {
      if (errno == EINTR) continue;
      return -1;
    }
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  return static_cast<ssize_t>(done);
}

}  // namespace kestrin
