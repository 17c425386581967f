// Tables the run reads and changes through a shared mapping of their file,
// when the file cannot give the mapping what it asks for: a change into a
// hole of a sparse table on a full disk, and a table that another program
// cut short during the run. The system tells the process by SIGBUS; the run
// must end with the error report instead (a write error with the system's
// code, or "Corruption detected" for the table that shrank), never with the
// signal.
//
// The sparse table lies on a tmpfs of its own, mounted for the test (the
// tests skip, saying why, when it cannot be mounted: not root, no mount
// rights), and is reached through a symbolic link from the run's folder, so
// that only its own writes meet the full disk.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>

#include "e2e/seam_runs.h"
#include "support/dbf_fixture.h"
#include "support/test_support.h"

namespace kestrin::test {
namespace {

namespace fs = std::filesystem;

const char kKeys[] = "\r\r\r";  // defaults; no links

// A tmpfs of `size` bytes mounted on a new folder, unmounted at the end.
class SmallDisk {
 public:
  explicit SmallDisk(const char* size) {
    fs::create_directory(dir_ / "disk");
    const std::string options = std::string("size=") + size;
    if (::mount("tmpfs", (dir_ / "disk").c_str(), "tmpfs", 0, options.c_str()) == 0) {
      mounted_ = true;
    } else {
      why_not_ = std::string("cannot mount a tmpfs: ") + std::strerror(errno);
    }
  }
  ~SmallDisk() {
    if (mounted_) ::umount2((dir_ / "disk").c_str(), MNT_DETACH);
  }
  SmallDisk(const SmallDisk&) = delete;
  SmallDisk& operator=(const SmallDisk&) = delete;

  bool mounted() const { return mounted_; }
  const std::string& why_not() const { return why_not_; }
  fs::path path() const { return dir_ / "disk"; }

  // Fills the disk to the last byte.
  void fill() const {
    const int fd = ::open((path() / "filler").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    const std::string block(4096, 'x');
    while (::write(fd, block.data(), block.size()) > 0) {
    }
    while (::write(fd, block.data(), 1) > 0) {
    }
    ::close(fd);
  }

 private:
  TempDir dir_;
  bool mounted_ = false;
  std::string why_not_;
};

// Copies `from` to `to` leaving [hole_from, hole_to) unwritten: a hole,
// which reads as zeros and holds no room on the disk.
void copy_with_hole(const fs::path& from, const fs::path& to, std::size_t hole_from, std::size_t hole_to) {
  const std::string bytes = read_file(from);
  ASSERT_GT(bytes.size(), hole_to);
  const int fd = ::open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::pwrite(fd, bytes.data(), hole_from, 0), static_cast<ssize_t>(hole_from));
  ASSERT_EQ(::pwrite(fd, bytes.data() + hole_to, bytes.size() - hole_to, static_cast<off_t>(hole_to)),
            static_cast<ssize_t>(bytes.size() - hole_to));
  ::close(fd);
}

// ti.dbf of a sample folder (1,000 patents, about 25 KB) with a hole over
// two of its pages of records, on a full disk: the first change the run
// makes there (the flags of the records that read as zeros are set to
// blanks when the marks are cleared) needs room the disk has not.
TEST(SparseTable, AChangeIntoAHoleOnAFullDiskEndsInTheWriteError) {
  SmallDisk disk("1m");
  if (!disk.mounted()) GTEST_SKIP() << disk.why_not();
  TempDir dir, io;
  write_sample_folder(dir.path(), 100, 1000);
  const fs::path table = disk.path() / "ti.dbf";
  copy_with_hole(dir / "ti.dbf", table, 8192, 16384);
  fs::remove(dir / "ti.dbf");
  fs::create_symlink(table, dir / "ti.dbf");
  disk.fill();

  Ran r = run_kestrin(dir.path(), io.path(), kKeys);
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_THAT(r.err, ::testing::StartsWith("Error DBFNTX/1011  Write error: ti.dbf\n(DOS Error 28)\n"));
  EXPECT_THAT(r.err, ::testing::HasSubstr("\r\nError DBFNTX/1011  Write error: ti.dbf (DOS Error 28)\r\n"));
  // Still a table whose header agrees with the file.
  EXPECT_EQ(read_dbf(table).rows.size(), 1000u);
}

// A table cut to nothing by another program while the run has it open and
// mapped: the run stops itself just before its first change of ti.dbf (the
// top-cited marks), the file is cut, the run goes on.
TEST(ShrunkTable, ATableCutDuringTheRunIsCorruption) {
  TempDir dir, io;
  write_sample_folder(dir.path(), 100, 1000);
  TempDir counted;
  copy_folder(dir.path(), counted.path());
  Ran count = run_kestrin(counted.path(), io.path(), kKeys, "count", "count");
  ASSERT_EQ(count.status, 0) << count.err;
  const std::uint64_t at = write_to(write_log(count.err), "ti.dbf", "tc.ntx", 1);

  KestrinProcess run(dir.path(), io.path(), kKeys, "stop:" + std::to_string(at));
  ASSERT_TRUE(run.wait_stopped());
  fs::resize_file(dir / "ti.dbf", 0);
  run.resume();
  EXPECT_EQ(run.wait(), 1) << run.err();
  const std::string message = "Error DBFNTX/1012  Corruption detected: ti.dbf (cut short during the run)";
  EXPECT_THAT(run.err(), ::testing::StartsWith(message + "\n[Quit]\n")) << visible(run.err());
  EXPECT_THAT(run.err(), ::testing::HasSubstr("\r\n" + message + "\r\nCalled from "));
}

}  // namespace
}  // namespace kestrin::test
