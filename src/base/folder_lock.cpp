/*
 * Holds the lock through an open descriptor of the directory: take() stores it in fd_ only once
 * flock succeeds, and the destructor's close releases it.
 */
#include "base/folder_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

namespace kestrin {

FolderLock::~FolderLock() {
  if (fd_ >= 0) ::close(fd_);
}

int FolderLock::take(const std::filesystem::path& dir) {
  if (fd_ >= 0) return 0;
  int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return errno;
  while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno == EINTR) continue;
    // close() may change errno, so the code is saved first.
    int e = errno;
    ::close(fd);
    return e;
  }
  fd_ = fd;
  return 0;
}

}  // namespace kestrin
