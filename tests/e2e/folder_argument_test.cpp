// `kestrin FOLDER`: the run works in the named folder as if started there,
// and writes nothing anywhere else; a folder that cannot be entered and a
// wrong command line end with status 2 before anything is written.
//
// Each run starts in an empty folder `cwd` beside the run's folder `work`,
// both inside one parent, so that a file written in the current folder or
// beside the run's folder shows as a change of `cwd` or of the parent.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "support/small_inputs.h"
#include "support/test_support.h"

namespace kestrin::test {
namespace {

namespace fs = std::filesystem;

std::set<std::string> names_in(const fs::path& dir) {
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.insert(e.path().filename().string());
  return names;
}

std::string masked(const fs::path& file, std::string bytes) {
  if (file.extension() == ".dbf" && bytes.size() >= 4) bytes.replace(1, 3, "\x7E\x01\x01", 3);
  return bytes;
}

struct Place {
  TempDir parent;
  fs::path work = parent / "work";
  fs::path cwd = parent / "cwd";
  Place() {
    fs::create_directory(work);
    fs::create_directory(cwd);
    write_inputs(work);
  }
};

// The run in `work`, started in `cwd`: the same files and the same standard
// output as the whole run started in its folder (tests/fixtures/e2e/no-links).
TEST(FolderArgument, RunsInTheFolderAsIfStartedThereAndWritesNothingElsewhere) {
  const fs::path expected = fs::path(KESTRIN_FIXTURES) / "e2e" / "no-links";
  std::set<std::string> wanted = names_in(expected);
  wanted.erase("stdout");
  wanted.erase("stderr");
  for (const std::vector<std::string>& how : {std::vector<std::string>{"../work"}, {"--", "../work"}, {"ABSOLUTE"}}) {
    Place p;
    std::vector<std::string> argv{KESTRIN_BINARY};
    for (const std::string& a : how) argv.push_back(a == "ABSOLUTE" ? p.work.string() : a);
    const Result r = run_program(argv, p.cwd, "\r\r\r");
    ASSERT_EQ(r.status, 0) << how.back() << ": " << r.err;
    EXPECT_EQ(r.out, read_file(expected / "stdout")) << how.back();
    EXPECT_EQ(r.err, read_file(expected / "stderr")) << how.back();
    EXPECT_TRUE(fs::is_empty(p.cwd)) << how.back();
    EXPECT_EQ(names_in(p.parent.path()), (std::set<std::string>{"cwd", "work"})) << how.back();
    EXPECT_EQ(names_in(p.work), wanted) << how.back();
    for (const std::string& name : wanted) {
      EXPECT_EQ(masked(name, read_file(p.work / name)), read_file(expected / name)) << how.back() << ": " << name;
    }
  }
}

// Status 2, a message naming what is wrong, and not one file written, in the
// current folder or in the named one.
TEST(FolderArgument, WrongCommandLinesAndFoldersEndWithStatusTwoBeforeAnyWrite) {
  struct Case {
    std::vector<std::string> args;
    const char* message;  // the first line on standard error
    bool usage;           // the usage follows it
  };
  const Case cases[] = {
      {{"missing"}, "kestrin: cannot enter the folder missing: No such file or directory", false},
      {{"work/geo.txt"}, "kestrin: cannot enter the folder work/geo.txt: Not a directory", false},
      {{""}, "kestrin: an empty folder name", true},
      {{"--frobnicate"}, "kestrin: unknown option --frobnicate", true},
      {{"work", "--frobnicate"}, "kestrin: unknown option --frobnicate", true},
      {{"work", "cwd"}, "kestrin: one folder only, not also cwd", true},
  };
  for (const Case& c : cases) {
    Place p;
    const std::set<std::string> inputs = names_in(p.work);
    std::vector<std::string> argv{KESTRIN_BINARY};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    const Result r = run_program(argv, p.parent.path(), "");  // it reads no key
    const std::string shown = c.args.back();
    EXPECT_EQ(r.status, 2) << shown;
    EXPECT_EQ(r.out, "") << shown;
    EXPECT_EQ(r.err.substr(0, r.err.find('\n')), c.message) << shown;
    if (c.usage) {
      EXPECT_THAT(r.err, ::testing::HasSubstr("\nusage: kestrin [--quiet] [FOLDER]\n")) << shown;
    } else {
      EXPECT_EQ(r.err.find("usage:"), std::string::npos) << shown;
    }
    EXPECT_EQ(names_in(p.parent.path()), (std::set<std::string>{"cwd", "work"})) << shown;
    EXPECT_TRUE(fs::is_empty(p.cwd)) << shown;
    EXPECT_EQ(names_in(p.work), inputs) << shown;
  }
}

}  // namespace
}  // namespace kestrin::test
