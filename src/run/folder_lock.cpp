/*
 * Holds an exclusive flock on the run's folder through an open descriptor; claim_folder() turns a
 * lock held elsewhere into a Quit/Retry error, and closing the descriptor lets go.
 */
#include "run/folder_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <optional>

#include "run/context.h"

namespace kestrin {

namespace {
constexpr int kSharingViolation = 32;  // the code of a file held by another process
}  // namespace

FolderLock::~FolderLock() {
  if (fd_ >= 0) ::close(fd_);
}

int FolderLock::take(const std::filesystem::path& dir) {
  // A second open would count as another holder and be refused by the lock this object already
  // has.
  if (fd_ >= 0) return 0;
  int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return errno;
  while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno == EINTR) continue;
    // Kept before close(), which may change errno.
    int e = errno;
    ::close(fd);
    return e;
  }
  fd_ = fd;
  return 0;
}

void claim_folder(Run& run) {
  run.errors.attempt([&run]() -> std::optional<RuntimeError> {
    int os = run.folder.take(run.dir);
    if (os != EWOULDBLOCK) return std::nullopt;  // held, or no locks to be had
    RuntimeError e;
    e.subsystem = "KESTRIN";
    e.code = 3;
    e.description = "Folder in use by another run";
    e.os_code = kSharingViolation;
    e.can_retry = true;
    return e;
  });
}

}  // namespace kestrin
