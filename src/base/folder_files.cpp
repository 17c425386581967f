#include "base/folder_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <thread>

namespace kestrin {

namespace {

// 0 when fd is a regular file (its size into *size), else the errno to
// fail with.
int not_regular(int fd, off_t* size = nullptr) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return errno;
  if (size != nullptr) *size = st.st_size;
  if (S_ISREG(st.st_mode)) return 0;
  return S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
}

// Whether the file of fd has names besides the one it was opened by.
bool has_other_names(int fd) {
  struct stat st {};
  return ::fstat(fd, &st) == 0 && st.st_nlink > 1;
}

// Closes fd and returns -1 with errno = e.
int refuse(int fd, int e) {
  ::close(fd);
  errno = e;
  return -1;
}

std::FILE* stream(int fd, const char* mode) {
  if (fd < 0) return nullptr;
  std::FILE* f = ::fdopen(fd, mode);
  if (f == nullptr) {
    int e = errno;
    ::close(fd);
    errno = e;
  }
  return f;
}

}  // namespace

int create_run_file(const std::filesystem::path& path, int access) {
  const bool truncate = (access & O_TRUNC) != 0;
  const int flags = (access & ~O_TRUNC) | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
  int fd = ::open(path.c_str(), flags, 0666);
  if (fd < 0) return -1;
  if (int e = not_regular(fd); e != 0) return refuse(fd, e);
  if (has_other_names(fd)) {
    // A new file under the name; whatever stands there by the time it is
    // created (a link put there meanwhile) fails the create.
    ::close(fd);
    if (::unlink(path.c_str()) != 0 && errno != ENOENT) return -1;
    fd = ::open(path.c_str(), flags | O_EXCL, 0666);
    if (fd < 0) return -1;
  }
  // Reads and writes of a regular file do not block anyway; the flag only
  // kept the open from waiting on a pipe.
  if (::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) return refuse(fd, errno);
  if (truncate) {
    while (::ftruncate(fd, 0) != 0) {
      if (errno != EINTR) return refuse(fd, errno);
    }
  }
  return fd;
}

std::FILE* create_run_stream(const std::filesystem::path& path) {
  return stream(create_run_file(path, O_WRONLY | O_TRUNC), "wb");
}

InputFile::~InputFile() { close(); }

int InputFile::open(const std::filesystem::path& path) {
  close();
  // Not held up by a pipe without a writer; the flag does nothing to the
  // reads of a regular file.
  int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return errno;
  off_t size = 0;
  if (int e = not_regular(fd, &size); e != 0) {
    ::close(fd);
    return e;
  }
  fd_ = fd;
  size_ = left_ = size;
  return 0;
}

namespace {

// Up to n bytes of the `left` bytes of fd taken by transfer(fd, n) (a read
// or a copy: their count, 0 at the end, -1 with errno set), again when
// interrupted; `left` counts them down.
template <typename Transfer>
ssize_t take(int fd, off_t& left, std::size_t n, Transfer transfer) {
  if (fd < 0) {
    errno = EBADF;
    return -1;
  }
  if (static_cast<off_t>(n) > left) n = static_cast<std::size_t>(left);
  if (n == 0) return 0;
  for (;;) {
    const ssize_t got = transfer(fd, n);
    if (got < 0 && errno == EINTR) continue;
    if (got > 0) left -= got;
    if (got == 0) left = 0;  // shorter now than when opened
    return got;
  }
}

}  // namespace

ssize_t InputFile::read(char* out, std::size_t n) {
  return take(fd_, left_, n, [out](int fd, std::size_t k) { return ::read(fd, out, k); });
}

ssize_t InputFile::copy_into(int out_fd, std::size_t n) {
  return take(fd_, left_, n,
              [out_fd](int fd, std::size_t k) { return ::copy_file_range(fd, nullptr, out_fd, nullptr, k, 0); });
}

void InputFile::close_aside() {
  if (fd_ < 0) return;
  try {
    std::thread([fd = fd_] { ::close(fd); }).detach();
  } catch (const std::system_error&) {
    ::close(fd_);
  }
  fd_ = -1;
  size_ = left_ = 0;
}

void InputFile::close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  size_ = left_ = 0;
}

}  // namespace kestrin
