// Opening the files of the run's folder by name, so that whatever stands
// under a name (a symbolic link, a pipe, a device, a directory), the run
// neither writes beside its folder nor waits on another process.
//
// - A file the run writes anew (a table or index it creates, a spool, the
//   geocoder copy, the new file of a replacement) is created when missing
//   and opened only when it is a regular file: never through a symbolic
//   link (ELOOP), never a pipe or device (EINVAL), never a directory
//   (EISDIR). Opening never waits for a reader. A regular file that has
//   other names too (hard links, in the folder or outside it) is not
//   written through them: its name is removed and a new file is created
//   under it, so the other names keep their bytes.
// - A text file the run or kestrin-map reads (geo.txt, geo2.txt, a spool,
//   the files of "copy A+B C", the layer files) is read through a link;
//   anything but a regular file there is no file to read (EINVAL, EISDIR
//   for a directory), found out without waiting for a writer, and a read
//   takes no more than the bytes the file had when it was opened, so a
//   file that another program keeps appending to ends where it stood.
// create_run_file returns -1 with errno set on failure, create_run_stream
// nullptr.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdio>
#include <filesystem>

namespace kestrin {

// `access`: O_RDWR or O_WRONLY, optionally with O_TRUNC (applied only once
// the file is known to be a regular file). Returns the descriptor.
int create_run_file(const std::filesystem::path& path, int access);

// create_run_file(path, O_WRONLY | O_TRUNC) as a buffered stream ("wb").
std::FILE* create_run_stream(const std::filesystem::path& path);

// A regular file (or a link to one) opened for reading, as far as it
// reached when opened.
class InputFile {
 public:
  InputFile() = default;
  ~InputFile();
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;

  // 0, or the errno of the failure (ENOENT, EACCES, EINVAL, EISDIR, ...).
  int open(const std::filesystem::path& path);
  bool is_open() const { return fd_ >= 0; }
  // The size the file had when opened.
  off_t size() const { return size_; }
  // Up to n bytes of what is left into out: their count, 0 at the end, or
  // -1 with errno set when the read fails.
  ssize_t read(char* out, std::size_t n);
  // What is left to read: the size when opened less what was read.
  off_t left() const { return left_; }
  // Up to n bytes of what is left copied into the file `out_fd` at its
  // offset, inside the kernel: their count, 0 at the end, or -1 with errno
  // set when they cannot be copied so (the caller reads and writes them).
  ssize_t copy_into(int out_fd, std::size_t n);
  void close();
  // Closes it on a thread of its own, for a file whose name now stands for
  // another: its last close frees it, which waits for its bytes on their
  // way to the disk, and the run need not wait for that. Closed here when
  // no thread can be started.
  void close_aside();

 private:
  int fd_ = -1;
  off_t size_ = 0;
  off_t left_ = 0;
};

}  // namespace kestrin
