// Whole runs of the real programs started the way schedulers, daemons and
// shells sometimes start them: with standard streams closed, with the
// default disposition of SIGXFSZ under a file size limit, under a memory
// limit, and with a terminal as standard output or error. Each ends as a
// sound run or with the error report, never with a signal or a damaged
// input, and the bytes of the files are those of an ordinary run.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "e2e/seam_runs.h"
#include "support/dbf_fixture.h"
#include "support/small_inputs.h"
#include "support/test_support.h"

namespace kestrin::test {
namespace {

namespace fs = std::filesystem;

fs::path fixture(const std::string& run_case, const std::string& name) {
  return fs::path(KESTRIN_FIXTURES) / "e2e" / run_case / name;
}

// How a program is started: which of its standard streams are closed, the
// limits and signal dispositions it inherits.
struct Start {
  std::set<int> closed;          // of 0, 1, 2
  rlim_t file_size_limit = 0;    // RLIMIT_FSIZE in bytes (0: none)
  rlim_t memory_limit = 0;       // RLIMIT_AS in bytes (0: none)
  bool default_sigxfsz = false;  // SIGXFSZ reset to SIG_DFL before exec
  int terminal = -1;             // 1 or 2: that stream is a terminal (a pty, raw)
};

struct Ended {
  int status = -1;  // exit status, or 128 + the signal
  std::string out, err;
};

// Runs argv in dir with `keys` on standard input; the streams that stay
// open go to files of `io` (a folder apart from dir).
Ended launch(const std::vector<std::string>& argv, const fs::path& dir, const fs::path& io, const std::string& keys,
             const Start& how) {
  const fs::path in = io / "keys", out = io / "out", err = io / "err";
  write_file(in, keys);
  write_file(out, "");
  write_file(err, "");
  std::vector<char*> args;
  std::vector<std::string> copies = argv;
  for (auto& a : copies) args.push_back(a.data());
  args.push_back(nullptr);
  const std::string in_s = in.string(), out_s = out.string(), err_s = err.string(), dir_s = dir.string();
  int master = -1, slave = -1;
  if (how.terminal >= 0) {
    master = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) throw std::runtime_error("no pty");
    slave = ::open(::ptsname(master), O_RDWR | O_NOCTTY);
    termios raw{};
    if (slave < 0 || ::tcgetattr(slave, &raw) != 0) throw std::runtime_error("no pty");
    ::cfmakeraw(&raw);  // the bytes as written, no CR added before LF
    ::tcsetattr(slave, TCSANOW, &raw);
  }
  pid_t pid = ::fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    const int files[3] = {::open(in_s.c_str(), O_RDONLY), ::open(out_s.c_str(), O_WRONLY | O_TRUNC),
                          ::open(err_s.c_str(), O_WRONLY | O_TRUNC)};
    for (int fd = 0; fd < 3; ++fd) {
      if (files[fd] < 0 || ::dup2(files[fd], fd) < 0) ::_exit(126);
    }
    for (int f : files) ::close(f);
    if (how.terminal >= 0 && ::dup2(slave, how.terminal) < 0) ::_exit(126);
    if (slave >= 0) {
      ::close(slave);
      ::close(master);
    }
    for (int fd : how.closed) ::close(fd);
    if (::chdir(dir_s.c_str()) != 0) ::_exit(126);
    if (how.file_size_limit != 0) {
      const rlimit limit{how.file_size_limit, how.file_size_limit};
      if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(126);
    }
    if (how.memory_limit != 0) {
      const rlimit limit{how.memory_limit, how.memory_limit};
      if (::setrlimit(RLIMIT_AS, &limit) != 0) ::_exit(126);
    }
    if (how.default_sigxfsz) ::signal(SIGXFSZ, SIG_DFL);
    ::execv(args[0], args.data());
    ::_exit(127);
  }
  std::string shown;  // what reached the terminal
  if (master >= 0) {
    ::close(slave);
    char buf[4096];
    for (;;) {  // until the program has closed its side (EIO)
      const ssize_t n = ::read(master, buf, sizeof buf);
      if (n <= 0) break;
      shown.append(buf, static_cast<std::size_t>(n));
    }
    ::close(master);
  }
  int status = 0;
  while (::waitpid(pid, &status, 0) != pid) {
  }
  Ended e;
  e.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  e.out = how.terminal == 1 ? shown : read_file(out);
  e.err = how.terminal == 2 ? shown : read_file(err);
  return e;
}

std::string closed_name(const std::set<int>& closed) {
  const char* names[] = {"In", "Out", "Err"};
  std::string n;
  for (int fd : closed) n += names[fd];
  return n;
}

// ---- closed standard streams ----

// Every set of closed streams a program may be started with.
const std::set<int> kClosedSets[] = {{0}, {1}, {2}, {1, 2}, {0, 1}, {0, 1, 2}};

class ClosedStreams : public ::testing::TestWithParam<std::set<int>> {};

// A whole run without links: every file as an ordinary run leaves it (with
// standard input closed the form ends at once, as with Esc, which keeps the
// defaults and leaves the links question at N).
TEST_P(ClosedStreams, ARunLeavesTheFilesOfAnOrdinaryRun) {
  TempDir dir, io;
  write_inputs(dir.path());
  Ended r = launch({KESTRIN_BINARY}, dir.path(), io.path(), "\r\r\r", Start{GetParam()});
  EXPECT_EQ(r.status, 0) << r.err;
  for (const auto& e : fs::directory_iterator(fixture("no-links", ""))) {
    const std::string name = e.path().filename().string();
    if (name == "stdout" || name == "stderr") continue;
    ASSERT_TRUE(fs::exists(dir / name)) << name;
    if (e.path().extension() == ".dbf")
      EXPECT_EQ(dump_dbf(dir / name), dump_dbf(e.path())) << name;
    else
      EXPECT_EQ(read_file(dir / name), read_file(e.path())) << name;
  }
}

// A run that fails at its first table (words.dbf missing) and quits: the
// error box and the report have nowhere to go, and the input tables keep
// every byte.
TEST_P(ClosedStreams, TheErrorReportLandsInNoTable) {
  TempDir dir, io;
  write_inputs(dir.path());
  fs::remove(dir / "words.dbf");
  const std::string ti = read_file(dir / "ti.dbf"), temp2 = read_file(dir / "temp2.dbf");
  Ended r = launch({KESTRIN_BINARY}, dir.path(), io.path(), "\r\ry", Start{GetParam()});
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_TRUE(read_file(dir / "ti.dbf") == ti) << visible(read_file(dir / "ti.dbf").substr(0, 80));
  EXPECT_TRUE(read_file(dir / "temp2.dbf") == temp2) << visible(read_file(dir / "temp2.dbf").substr(0, 80));
  if (!GetParam().count(2)) {
    EXPECT_THAT(r.err, ::testing::HasSubstr("Error DBFNTX/1001  Open error: words.dbf"));
  }
}

// kestrin-map: the page of a run's layer files, whatever streams it lacks,
// is the page of a start with all three (the folders have one name, which
// the page's title shows).
TEST_P(ClosedStreams, TheMapPageIsWritten) {
  TempDir top, io;
  const fs::path dir = top / "a" / "run", plain = top / "b" / "run";
  fs::create_directories(dir);
  fs::create_directories(plain);
  for (const char* layer : {"patents.txt", "ztest.txt"}) {
    fs::copy_file(fixture("matrix-given", layer), dir / layer);
    fs::copy_file(fixture("matrix-given", layer), plain / layer);
  }
  ASSERT_EQ(launch({KESTRIN_MAP_BINARY}, plain, io.path(), "", Start{}).status, 0);
  Ended r = launch({KESTRIN_MAP_BINARY}, dir, io.path(), "", Start{GetParam()});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(read_file(dir / "map.html") == read_file(plain / "map.html"));
  EXPECT_EQ(read_file(dir / "patents.txt"), read_file(fixture("matrix-given", "patents.txt")));
}

INSTANTIATE_TEST_SUITE_P(Sets, ClosedStreams, ::testing::ValuesIn(kClosedSets),
                         [](const auto& info) { return closed_name(info.param); });

// ---- a file size limit ----

// The limit (ulimit -f) with SIGXFSZ as the shell leaves it, which ends a
// process that writes past the limit unless the process ignores it: the
// occurrence matrix of a sample folder (2.4 MB) outgrows 1.5 MB, and the
// append that crosses the limit is reported with EFBIG.
TEST(FileSizeLimit, WithTheDefaultSignalItEndsInTheWriteError) {
  TempDir dir, io;
  write_sample_folder(dir.path(), 400, 1000);
  Start how;
  how.file_size_limit = 1536 * 1024;
  how.default_sigxfsz = true;
  Ended r = launch({KESTRIN_BINARY}, dir.path(), io.path(), "\r\ry", how);
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_THAT(r.err, ::testing::StartsWith("Error DBFNTX/1011  Write error: matrix.dbf\n(DOS Error 27)\n"));
  EXPECT_THAT(r.err, ::testing::HasSubstr("\r\nError DBFNTX/1011  Write error: matrix.dbf (DOS Error 27)\r\n"));
  EXPECT_GT(read_dbf(dir / "matrix.dbf").rows.size(), 0u);
  EXPECT_FALSE(fs::exists(dir / "coocc.dbf"));
}

// kestrin-map under the same limit: the page (which holds its scripts and
// the country outlines, far more than 64 KiB) is not written, and no old
// page is changed.
TEST(FileSizeLimit, WithTheDefaultSignalTheMapPageIsReportedAsNotWritten) {
  TempDir dir, io;
  fs::copy_file(fixture("no-links", "patents.txt"), dir / "patents.txt");
  write_file(dir / "map.html", "the old page");
  Start how;
  how.file_size_limit = 64 * 1024;
  how.default_sigxfsz = true;
  Ended r = launch({KESTRIN_MAP_BINARY}, dir.path(), io.path(), "", how);
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_THAT(r.err, ::testing::HasSubstr("kestrin-map: Error MAP/1003  Write error: map.html (DOS Error 27)"));
  EXPECT_EQ(read_file(dir / "map.html"), "the old page");
  EXPECT_FALSE(fs::exists(dir / "map.html.new"));
}

// The other tools under a limit below the size of what they write, with
// SIGXFSZ as the shell leaves it: each ends with its write error (exit 1),
// not the signal, and every file left in the folder is one a run without
// the limit writes, whole: no half-written table and no file beside it.
struct ToolStart {
  const char* name;
  std::vector<std::string> argv;
  void (*inputs)(const fs::path& dir);
};

void links_csv(const fs::path& dir) {
  std::string csv = "patent_id,city,state,country\n";
  for (int i = 1; i <= 300; ++i)
    csv += "P" + std::to_string(i) + ",Town " + std::to_string(i % 40) + ",,DE\n";
  write_file(dir / "links.csv", csv);
}
void town_names(const fs::path& dir) {
  std::string names;
  for (int i = 0; i < 100; ++i) names += "Town " + std::to_string(i) + ", DE\n";
  write_file(dir / "names.txt", names);
}
void finished_run(const fs::path& dir) {
  for (const auto& e : fs::directory_iterator(fixture("matrix-given", "")))
    if (e.path().filename() != "stdout" && e.path().filename() != "stderr")
      fs::copy_file(e.path(), dir / e.path().filename());
}

TEST(FileSizeLimit, OtherToolsEndInTheirWriteErrorAndLeaveNoHalfFile) {
  const ToolStart tools[] = {
      {"kestrin-import", {KESTRIN_IMPORT_BINARY, "links.csv"}, links_csv},
      {"kestrin-geocode", {KESTRIN_GEOCODE_BINARY, "--names", "names.txt"}, town_names},
      {"kestrin-export", {KESTRIN_EXPORT_BINARY, "all"}, finished_run},
  };
  Start limited;
  limited.file_size_limit = 1024;
  limited.default_sigxfsz = true;
  for (const ToolStart& tool : tools) {
    TempDir plain, dir, io;
    tool.inputs(plain.path());
    tool.inputs(dir.path());
    ASSERT_NE(launch(tool.argv, plain.path(), io.path(), "", Start{}).status, 1) << tool.name;
    const Ended r = launch(tool.argv, dir.path(), io.path(), "", limited);
    EXPECT_EQ(r.status, 1) << tool.name << ": " << r.err;
    EXPECT_FALSE(r.err.empty()) << tool.name;
    for (const auto& e : fs::directory_iterator(dir.path())) {
      const fs::path name = e.path().filename();
      ASSERT_TRUE(fs::exists(plain.path() / name)) << tool.name << " left " << name;
      EXPECT_TRUE(read_file(e.path()) == read_file(plain.path() / name)) << tool.name << ": " << name;
    }
  }
}

// ---- a memory limit ----

// Memory limits are address-space limits (RLIMIT_AS), which the sanitizer
// build's shadow memory would exceed at once.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kAddressLimitsWork = false;
#else
constexpr bool kAddressLimitsWork = true;
#endif

std::string geocoder_file(std::size_t name_length) {
  return "latitude,longitude,name\n48.5,2.25,\"" + std::string(name_length, 'A') +
         "\"\n52.5,4.75,\"Amsterdam, NL\"\n";
}

// A geocoder file whose one line holds a name of 96 MiB, under a limit of
// 160 MiB of address space: the run reads it in pieces and leaves the files
// of a run whose name is 300 bytes (every field takes its first bytes).
TEST(MemoryLimit, AGeocoderLineOfManyMegabytesIsReadInPieces) {
  if (!kAddressLimitsWork) GTEST_SKIP() << "address-space limits do not hold for the sanitizer build";
  TempDir dir, io, plain;
  write_inputs(dir.path());
  write_inputs(plain.path());
  write_file(dir / "geo.txt", geocoder_file(96u << 20));
  write_file(plain / "geo.txt", geocoder_file(300));
  ASSERT_EQ(launch({KESTRIN_BINARY}, plain.path(), io.path(), "\r\r\r", Start{}).status, 0);
  Start how;
  how.memory_limit = 160u << 20;
  Ended r = launch({KESTRIN_BINARY}, dir.path(), io.path(), "\r\r\r", how);
  ASSERT_EQ(r.status, 0) << r.err;
  for (const auto& e : fs::directory_iterator(plain.path())) {
    const std::string name = e.path().filename().string();
    if (name == "geo.txt" || name == "geo2.txt") continue;
    EXPECT_TRUE(read_file(dir / name) == read_file(e.path())) << name << " differs";
  }
}

// words.dbf as a sparse file whose header counts four thousand million
// records, as many as its size holds: the index on WORD would need 320 GB.
// The run ends with the report, not with the library's exception.
TEST(MemoryLimit, AnIndexBeyondMemoryEndsInTheReport) {
  if (!kAddressLimitsWork) GTEST_SKIP() << "address-space limits do not hold for the sanitizer build";
  TempDir dir, io;
  write_inputs(dir.path());
  const fs::path words = dir / "words.dbf";
  std::string bytes = read_file(words);
  const std::uint32_t count = 4000000000u;
  for (int i = 0; i < 4; ++i) bytes[4 + i] = static_cast<char>((count >> (8 * i)) & 0xFF);
  const std::size_t header = static_cast<unsigned char>(bytes[8]) | static_cast<unsigned char>(bytes[9]) << 8;
  const std::size_t record = static_cast<unsigned char>(bytes[10]) | static_cast<unsigned char>(bytes[11]) << 8;
  write_file(words, bytes);
  fs::resize_file(words, header + static_cast<std::uintmax_t>(count) * record + 1);
  Start how;
  how.memory_limit = 1u << 30;
  Ended r = launch({KESTRIN_BINARY}, dir.path(), io.path(), "\r\r\r", how);
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_THAT(r.err, ::testing::StartsWith("Error KESTRIN/4  Not enough memory: geo.dbf\n[Quit]\n"));
  EXPECT_THAT(r.err, ::testing::MatchesRegex(".*\r\nError KESTRIN/4  Not enough memory: geo\\.dbf"
                                             "\r\nCalled from KESTRIN\\([0-9]+\\)  "));
}

// ---- a terminal as standard output or error ----

// An ESC sequence that would retitle the window and a BEL, in a location
// name (echoed in the layer lines) and in a field name of a link matrix
// (in the error box and the report): on a terminal they are shown as
// visible escapes; into a file they are written as they are.
const std::string kHostile = "\x1b]0;X\x07";
const std::string kShown = "^[]0;X^G";

void write_hostile_name(const fs::path& dir) {
  write_inputs(dir);
  std::string geo = read_file(dir / "geo.txt");
  geo.replace(geo.find("Lakeside, US"), 8, "Lake" + kHostile + "side");
  write_file(dir / "geo.txt", geo);
  std::vector<Word> words = {{"Paris, FR", "3.00000", "4", "5"}, {"Lake" + kHostile + "side, US", "2.00000", "3", "4"}};
  write_words(dir, words);
}

TEST(Terminal, ControlBytesOfANameInEchoedLinesAreShownAsEscapes) {
  TempDir dir, io;
  write_hostile_name(dir.path());
  Start how;
  how.terminal = 1;
  Ended r = launch({KESTRIN_BINARY}, dir.path(), io.path(), "\r\r\r", how);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_THAT(r.out, ::testing::HasSubstr("W,40.50000,-74.25000,Lake" + kShown + "side; US,"));
  EXPECT_EQ(r.out.find('\x1b'), std::string::npos) << visible(r.out);
  EXPECT_EQ(r.out.find('\x07'), std::string::npos) << visible(r.out);

  TempDir again;
  write_hostile_name(again.path());
  Ended to_file = launch({KESTRIN_BINARY}, again.path(), io.path(), "\r\r\r", Start{});
  ASSERT_EQ(to_file.status, 0) << to_file.err;
  EXPECT_THAT(to_file.out, ::testing::HasSubstr("W,40.50000,-74.25000,Lake" + kHostile + "side; US,"));
  EXPECT_EQ(read_file(again / "patents.txt"), read_file(dir / "patents.txt"));
}

TEST(Terminal, ControlBytesOfAFieldNameInTheErrorReportAreShownAsEscapes) {
  for (const int terminal : {2, -1}) {
    SCOPED_TRACE(terminal == 2 ? "terminal" : "file");
    TempDir dir, io;
    write_inputs(dir.path());
    write_link_matrix(dir.path());
    // The first field of the matrix, the first record's diagonal cell, is
    // named by the hostile bytes and is no number field.
    std::vector<Col> cols{{kHostile, 'C', 6}};
    for (int j = 2; j <= 6; ++j) cols.push_back({"V" + std::to_string(j), 'N', 6});
    std::vector<Row> rows(6, Row{{"x", "0", "0", "0", "0", "0"}});
    write_dbf(dir / "coocc.dbf", cols, rows);
    Start how;
    how.terminal = terminal;
    Ended r = launch({KESTRIN_BINARY}, dir.path(), io.path(), "\r\r", how);
    EXPECT_EQ(r.status, 1) << r.err;
    const std::string name = terminal == 2 ? kShown : kHostile;
    EXPECT_THAT(r.err, ::testing::StartsWith("Error DBFNTX/1020  Data type error: coocc.dbf (field " + name + " "));
    EXPECT_THAT(r.err, ::testing::HasSubstr("\r\nError DBFNTX/1020  Data type error: coocc.dbf (field " + name +
                                            " is of type C, a number is stored)\r\nCalled from "));
    if (terminal == 2) {
      EXPECT_EQ(r.err.find('\x1b'), std::string::npos) << visible(r.err);
    }
  }
}

}  // namespace
}  // namespace kestrin::test
