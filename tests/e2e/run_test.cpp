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
#include "support/test_support.h"

namespace kestrin::test {
namespace {

namespace fs = std::filesystem;

// Five towns with patents, one without, one the geocoder could not find.
// CITY of temp2.dbf comes in both forms the tool chain knows: the whole
// location name (which the z-test matches) and the bare place (from which
// the link generation builds the name with STATE and COUNTRY).
void write_inputs(const fs::path& dir) {
  write_file(dir / "geo.txt",
             "latitude,longitude,name\n"
             "48.8566140,2.3522219,\"Paris, FR\"\n"
             "52.3702157,4.8951679,\"Amsterdam, NL\"\n"
             "0,0,\"Nowhere, XX\"\n"
             "41.25,-73.5,\"Hillview NY, US\"\r\n"
             "31.7683190,35.2137100,\"Jerusalem, Israel\"\n"
             "40.5,-74.25,\"Lakeside, US\"\n"
             "-33.8688197,151.2092955,\"Sydney, AU\"\n");
  write_dbf(dir / "ti.dbf", {{"PATNR", 'C', 10}, {"NR", 'C', 8}, {"TC", 'N', 6}},
            {{{"P1", "n1", "9"}},
             {{"P2", "n2", "7"}},
             {{"P3", "n3", "7"}},
             {{"P4", "n4", "3"}},
             {{"P5", "n5", "1"}},
             {{"P6", "n6", "0"}},
             {{"P1", "n7", "4"}}});
  write_temp2(dir, {{"P1", "Paris", "", "FR", "n1"},
                    {"P1", "Amsterdam, NL", "", "NL", "n1"},
                    {"P2", "Paris, FR", "", "FR", "n2"},
                    {"P3", "Amsterdam", "", "NL", "n3"},
                    {"P3", "Hillview", "NY", "US", "n3"},
                    {"P3", "Lakeside, US", "", "US", "n3"},
                    {"P4", "Jerusalem, IL", "", "IL", "n4"},
                    {"P4", "Paris", "", "FR", "n4"},
                    {"P5", "Lakeside", "", "US", "n5"},
                    {"P6", "Hillview NY, US", "NY", "US", "n6"},
                    {"P6", "Lakeside", "", "US", "n6"},
                    {"P6", "Lakeside", "", "US", "n6"},
                    {"P9", "Paris", "", "FR", ""},
                    {"P2", "Paris", " X", "FR", "n2"}});
  write_words(dir, {{"Paris, FR", "3.00000", "4", "5"},
                    {"Amsterdam, NL", "0.83333", "2", "2"},
                    {"Hillview NY, US", "0.66667", "2", "2"},
                    {"Jerusalem, IL", "0.50000", "1", "1"},
                    {"Lakeside, US", "2.00000", "3", "4"},
                    {"Paris, FRANCE", "0.50000", "1", "1"}});
}

// A link matrix as the sibling program leaves it: its own diagonal, which
// the run sets to 0.
void write_link_matrix(const fs::path& dir) {
  std::vector<Col> cols;
  for (int j = 1; j <= 6; ++j) cols.push_back({"V" + std::to_string(j), 'N', 6});
  write_dbf(dir / "coocc.dbf", cols,
            {{{"5", "2", "0", "1", "0", "0"}},
             {{"2", "2", "1", "0", "1", "0"}},
             {{"0", "1", "2", "0", "4", "0"}},
             {{"1", "0", "0", "1", "0", "0"}},
             {{"0", "1", "4", "0", "4", "0"}},
             {{"0", "0", "0", "0", "0", "1"}}});
}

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
