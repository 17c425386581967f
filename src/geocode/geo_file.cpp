#include "geocode/geo_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace kestrin::geocode {

namespace {

int os_error() { return errno != 0 ? errno : EIO; }

}  // namespace

int write_geo_file(const std::filesystem::path& target, std::string_view bytes, bool replace) {
  std::filesystem::path fresh = target;
  fresh += ".new";
  ::unlink(fresh.c_str());  // whatever an earlier run left there, a link included
  errno = 0;
  int fd = ::open(fresh.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
  if (fd < 0) return os_error();
  int failure = 0;
  for (std::size_t done = 0; done < bytes.size() && failure == 0;) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) failure = n < 0 ? os_error() : EIO;
    else done += static_cast<std::size_t>(n);
  }
  if (failure == 0 && ::fsync(fd) != 0) failure = os_error();
  if (::close(fd) != 0 && failure == 0) failure = os_error();
  if (failure == 0) {
    if (replace) {
      if (::rename(fresh.c_str(), target.c_str()) != 0) failure = os_error();
    } else if (::link(fresh.c_str(), target.c_str()) != 0) {
      failure = os_error();
      // A file system without hard links (FAT): a rename after a last look.
      if ((failure == EPERM || failure == EOPNOTSUPP || failure == ENOSYS) && ::access(target.c_str(), F_OK) != 0 &&
          errno == ENOENT)
        failure = ::rename(fresh.c_str(), target.c_str()) == 0 ? 0 : os_error();
    }
  }
  ::unlink(fresh.c_str());  // after link() or a failure; gone already after rename()
  return failure;
}

}  // namespace kestrin::geocode
