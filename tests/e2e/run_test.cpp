// Whole runs of the real program through the plain console, in a fresh
// folder with the same small input tables, one run for each way a run can
// go: no link matrix and no generation, generation on "y", a link matrix
// left by another program. Every file the run leaves is compared byte for
// byte with the expected files in tests/fixtures/e2e/<case>/ (the date in a
// table's header is masked: it is the day of the run).
//
// KESTRIN_UPDATE_EXPECTED=1 writes the expected files from the run instead;
// they are then checked by hand before they are committed.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "support/dbf_fixture.h"
#include "support/small_inputs.h"
#include "support/test_support.h"

namespace kestrin::test {
namespace {

namespace fs = std::filesystem;

struct Case {
  const char* name;
  const char* keys;     // what is typed, as bytes on standard input
  bool link_matrix;     // coocc.dbf in the folder before the run
};

const Case kCases[] = {
    {"no-links", "\r\r\r", false},      // defaults; the links question left at N
    {"generate", "50\r\ry", false},     // level 50; links generated
    {"matrix-given", "\r2\r", true},    // minimum size 2; coocc.dbf from another program
};

std::string masked(const fs::path& file, std::string bytes) {
  if (file.extension() == ".dbf" && bytes.size() >= 4) bytes.replace(1, 3, "\x7E\x01\x01", 3);
  return bytes;
}

fs::path expected_dir(const Case& c) { return fs::path(KESTRIN_FIXTURES) / "e2e" / c.name; }

class WholeRun : public ::testing::TestWithParam<Case> {};

TEST_P(WholeRun, LeavesTheExpectedFiles) {
  const Case& c = GetParam();
  TempDir dir;
  write_inputs(dir.path());
  if (c.link_matrix) write_link_matrix(dir.path());
  Result r = run_program({KESTRIN_BINARY}, dir.path(), c.keys);
  write_file(dir / "stdout", r.out);
  write_file(dir / "stderr", r.err);
  EXPECT_EQ(r.status, 0) << r.err;

  std::set<std::string> produced;
  for (const auto& e : fs::directory_iterator(dir.path())) produced.insert(e.path().filename().string());

  fs::path expected = expected_dir(c);
  if (std::getenv("KESTRIN_UPDATE_EXPECTED")) {
    fs::remove_all(expected);
    fs::create_directories(expected);
    for (const auto& name : produced) write_file(expected / name, masked(name, read_file(dir / name)));
    GTEST_SKIP() << "expected files written to " << expected;
  }

  std::set<std::string> wanted;
  for (const auto& e : fs::directory_iterator(expected)) wanted.insert(e.path().filename().string());
  EXPECT_EQ(produced, wanted);
  for (const auto& name : wanted) {
    if (!produced.count(name)) continue;
    std::string got = masked(name, read_file(dir / name));
    std::string want = read_file(expected / name);
    EXPECT_EQ(got, want) << name << " differs; got:\n" << visible(got.substr(0, 4000));
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, WholeRun, ::testing::ValuesIn(kCases),
                         [](const auto& info) {
                           std::string n = info.param.name;
                           for (auto& ch : n)
                             if (ch == '-') ch = '_';
                           return n;
                         });

// --help and --version answer and touch nothing (a folder argument is
// tested in folder_argument_test.cpp).
TEST(CommandLine, HelpAndVersionPrintAndExitWithoutARun) {
  TempDir dir;
  Result help = run_program({KESTRIN_BINARY, "--help"}, dir.path(), "");
  EXPECT_EQ(help.status, 0);
  EXPECT_THAT(help.out, ::testing::StartsWith("usage: kestrin [--quiet] [FOLDER]\n"));
  Result version = run_program({KESTRIN_BINARY, "--version"}, dir.path(), "");
  EXPECT_EQ(version.status, 0);
  EXPECT_THAT(version.out, ::testing::MatchesRegex("kestrin [0-9]+\\.[0-9]+\\.[0-9]+\n"));
  EXPECT_TRUE(fs::is_empty(dir.path()));
}

// "Quit" in the error box: the report on standard error, exit status 1, and
// every file as far as the run had written it.
TEST(QuitRun, MissingPatentTableEndsTheRunWithTheReport) {
  TempDir dir;
  write_inputs(dir.path());
  fs::remove(dir / "ti.dbf");
  // Enter, Enter, Enter: the links question is left at N; when the input
  // ends, the error box takes Quit.
  Result r = run_program({KESTRIN_BINARY}, dir.path(), "\r\r\r");
  EXPECT_EQ(r.status, 1);
  const std::string box = "Error DBFNTX/1001  Open error: ti.dbf\n(DOS Error 2)\n[Quit]  Retry  Default\n";
  ASSERT_THAT(r.err, ::testing::StartsWith(box));
  EXPECT_THAT(r.err.substr(box.size()),
              ::testing::MatchesRegex("\r\nError DBFNTX/1001  Open error: ti\\.dbf \\(DOS Error 2\\)"
                                      "\r\nCalled from DBUSEAREA\\(0\\)  "
                                      "\r\nCalled from KESTRIN\\([0-9]+\\)  "));
  // The percentile layers were written before the z-test needed ti.dbf.
  EXPECT_EQ(read_file(dir / "patents.txt"), read_file(expected_dir(kCases[0]) / "patents.txt"));
  EXPECT_FALSE(fs::exists(dir / "ztest.txt"));
  EXPECT_FALSE(fs::exists(dir / "ti.dbf"));
}

}  // namespace
}  // namespace kestrin::test
