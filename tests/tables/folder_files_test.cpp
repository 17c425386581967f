// Opening the run's files by name: what stands under a name decides
// whether it is read or created, and reads end where the file ended.
#include "base/folder_files.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>

#include "support/test_support.h"

namespace kestrin {
namespace {

namespace fs = std::filesystem;
using test::read_file;
using test::TempDir;
using test::write_file;

// Every byte the file gives, `piece` bytes at a time.
std::string read_all(InputFile& in, std::size_t piece) {
  std::string out;
  std::string chunk(piece, '\0');
  for (;;) {
    const ssize_t n = in.read(chunk.data(), chunk.size());
    if (n <= 0) return out;
    out.append(chunk.data(), static_cast<std::size_t>(n));
  }
}

// A file that grows after it was opened (another program appending to it
// for ever) is read as far as it reached then; one that shrinks ends early.
TEST(InputFile, ReadsTheBytesTheFileHadWhenOpened) {
  TempDir dir;
  write_file(dir / "grows", "0123456789");
  InputFile in;
  ASSERT_EQ(in.open(dir / "grows"), 0);
  EXPECT_EQ(in.size(), 10);
  {
    const int fd = ::open((dir / "grows").c_str(), O_WRONLY | O_APPEND);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, "more", 4), 4);
    ::close(fd);
  }
  EXPECT_EQ(read_all(in, 3), "0123456789");
  EXPECT_EQ(in.read(nullptr, 0), 0);

  write_file(dir / "shrinks", "0123456789");
  ASSERT_EQ(in.open(dir / "shrinks"), 0);
  fs::resize_file(dir / "shrinks", 4);
  EXPECT_EQ(read_all(in, 64), "0123");
}

// Only a regular file (or a link to one) is read; a pipe without a writer
// is refused at once, never waited on, and so is a device that never ends.
TEST(InputFile, AnythingButARegularFileIsNoFileToRead) {
  TempDir dir;
  write_file(dir / "file", "text");
  fs::create_symlink(dir / "file", dir / "link");
  ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0600), 0);
  fs::create_symlink("/dev/zero", dir / "zero");
  fs::create_directory(dir / "folder");
  const struct {
    const char* name;
    int error;
  } cases[] = {{"file", 0}, {"link", 0}, {"pipe", EINVAL}, {"zero", EINVAL}, {"folder", EISDIR}, {"none", ENOENT}};
  for (const auto& c : cases) {
    InputFile in;
    EXPECT_EQ(in.open(dir / c.name), c.error) << c.name;
    EXPECT_EQ(in.is_open(), c.error == 0) << c.name;
    if (c.error == 0) {
      EXPECT_EQ(read_all(in, 2), "text") << c.name;
    }
  }
}

// A file made anew under a name that another name shares (a hard link) is
// a new file: the other name keeps its bytes.
// How many of this process's descriptors stand for `path` (also once it
// has no name: "path (deleted)").
int descriptors_of(const fs::path& path) {
  int n = 0;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator("/proc/self/fd", ec)) {
    const std::string to = fs::read_symlink(e.path(), ec).string();
    if (!ec && (to == path.string() || to == path.string() + " (deleted)")) ++n;
  }
  return n;
}

// A file closed aside is closed on another thread: the descriptor is gone
// once that thread has run, and the file is no longer open here at once.
TEST(InputFile, ClosedAsideOnAnotherThread) {
  TempDir dir;
  const fs::path path = fs::canonical(dir.path()) / "old";
  write_file(path, std::string(100000, 'x'));
  InputFile in;
  ASSERT_EQ(in.open(path), 0);
  ASSERT_EQ(descriptors_of(path), 1);
  fs::remove(path);  // its name stands for nothing now: the close frees it
  in.close_aside();
  EXPECT_FALSE(in.is_open());
  EXPECT_EQ(in.size(), 0);
  EXPECT_EQ(in.read(nullptr, 0), -1);
  // Waits for the sign (the descriptor gone), up to a minute on a loaded machine.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (descriptors_of(path) != 0 && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_EQ(descriptors_of(path), 0);
  in.close_aside();  // nothing open: nothing done
  EXPECT_FALSE(in.is_open());
}

TEST(CreateRunFile, AFileOfSeveralNamesIsReplacedNotWrittenThrough) {
  TempDir dir;
  write_file(dir / "other", "kept");
  fs::create_hard_link(dir / "other", dir / "made");
  for (const int access : {O_WRONLY | O_TRUNC, O_RDWR}) {
    const int fd = create_run_file(dir / "made", access);
    ASSERT_GE(fd, 0) << std::strerror(errno);
    ASSERT_EQ(::write(fd, "new", 3), 3);
    ::close(fd);
    EXPECT_EQ(read_file(dir / "other"), "kept");
    EXPECT_EQ(read_file(dir / "made"), "new");
    EXPECT_EQ(fs::hard_link_count(dir / "made"), 1u);
    fs::remove(dir / "made");
    fs::create_hard_link(dir / "other", dir / "made");
  }
  // A file of one name is emptied where it is.
  write_file(dir / "single", "old bytes");
  const auto inode = [&](const fs::path& p) {
    struct stat st {};
    ::stat(p.c_str(), &st);
    return st.st_ino;
  };
  const auto before = inode(dir / "single");
  const int fd = create_run_file(dir / "single", O_WRONLY | O_TRUNC);
  ASSERT_GE(fd, 0);
  ::close(fd);
  EXPECT_EQ(inode(dir / "single"), before);
  EXPECT_EQ(read_file(dir / "single"), "");
}

}  // namespace
}  // namespace kestrin
