// The export of the link matrix: the zeroed diagonal and coocc.txt.
#include "links/export.h"

#include <gtest/gtest.h>

#include <chrono>
#include <iostream>
#include <string>
#include <vector>

#include "links/link_bench.h"

namespace kestrin {
namespace {

namespace fs = std::filesystem;
using test::dump_dbf;
using test::LinkBench;
using test::read_file;
using test::visible;

TEST(Export, FourLocations) {
  LinkBench b;
  test::write_coocc(b.dir.path(), 4, {{"", "2", "1", "0"}, {"2", "", "5", "0"}, {"1", "5", "", "3"}, {"0", "0", "3", ""}});
  export_links(b.run);
  EXPECT_EQ(visible(read_file(b / "coocc.txt")), visible("0,2,1,0\r\n2,0,5,0\r\n1,5,0,3\r\n0,0,3,0\r\n"));
  // The spooled copy has the same rows, but with a line break in front and the end-of-file byte
  // 0x1A behind; coocc.txt has neither.
  EXPECT_EQ(visible(read_file(b / "temp.txt")), visible("\r\n0,2,1,0\r\n2,0,5,0\r\n1,5,0,3\r\n0,0,3,0\r\n\x1A"));
  // The zeros are stored in the table, where the network layer reads them.
  EXPECT_EQ(dump_dbf(b / "coocc.dbf"),
            "      0|     2|     1|     0\n"
            "      2|     0|     5|     0\n"
            "      1|     5|     0|     3\n"
            "      0|     0|     3|     0\n");
  // The export leaves the matrix open in area 1, on its first record, and ends with spooling off
  // and the spool file closed.
  ASSERT_NE(b.run.areas.table(1), nullptr);
  EXPECT_EQ(b.run.areas.table(1)->alias(), "COOCC");
  EXPECT_EQ(b.run.areas.current(), 1);
  EXPECT_EQ(b.run.areas.recno(), 1u);
  EXPECT_FALSE(b.run.out.spooling());
  EXPECT_FALSE(b.run.out.spool_open());
  EXPECT_TRUE(b.choices.asked().empty());
}

// With fewer records than fields the diagonal ends at the last record. In the case of two records
// and three fields, the blank third cell of record 1 stays blank in the table, yet prints as 0 in
// the text.
TEST(Export, RowsAndDiagonals) {
  struct Case {
    const char* what;
    int fields;
    std::vector<std::vector<std::string>> rows;
    const char* text;  // coocc.txt
    const char* dump;  // coocc.dbf afterwards
  } cases[] = {
      {"a diagonal from another program", 2, {{"7", "2"}, {"2", "9"}}, "0,2\r\n2,0\r\n",
       "      0|     2\n      2|     0\n"},
      {"three locations", 3, {{"", "2", "1"}, {"2", "", "5"}, {"1", "5", ""}}, "0,2,1\r\n2,0,5\r\n1,5,0\r\n",
       "      0|     2|     1\n      2|     0|     5\n      1|     5|     0\n"},
      {"one location", 1, {{""}}, "0\r\n", "      0\n"},
      {"fewer records than fields", 3, {{"4", "5", ""}, {"7", "8", "9"}}, "0,5,0\r\n7,0,9\r\n",
       "      0|     5|      \n      7|     0|     9\n"},
      {"no records", 2, {}, "", ""},
  };
  for (const Case& c : cases) {
    LinkBench b;
    test::write_coocc(b.dir.path(), c.fields, c.rows);
    export_links(b.run);
    EXPECT_EQ(visible(read_file(b / "coocc.txt")), visible(c.text)) << c.what;
    EXPECT_EQ(dump_dbf(b / "coocc.dbf"), c.dump) << c.what;
  }
}

TEST(Export, EmptyMatrixSpoolsOneLineBreak) {
  LinkBench b;
  test::write_coocc(b.dir.path(), 3, {});
  export_links(b.run);
  EXPECT_EQ(visible(read_file(b / "temp.txt")), visible("\r\n\x1A"));
  EXPECT_EQ(read_file(b / "coocc.txt"), "");
}

// A zero takes the decimals of its field: the diagonal cell of V1 (two decimals) prints 0.00 and
// that of V2 (none) prints 0. In the same way 12.5 prints as 12.50.
TEST(Export, CellsKeepTheirDecimals) {
  LinkBench b;
  test::write_dbf(b / "coocc.dbf", {{"V1", 'N', 8, 2}, {"V2", 'N', 6, 0}}, {{{"3.25", "7"}}, {{"12.5", ""}}});
  export_links(b.run);
  EXPECT_EQ(visible(read_file(b / "coocc.txt")), visible("0.00,7\r\n12.50,0\r\n"));
}

// The third record would need a field V3 for its diagonal. The two records before it are already
// zeroed when the error comes, the third keeps 5 and 6, and coocc.txt does not exist.
TEST(Export, MoreRecordsThanFieldsStopsAtTheFirstRecordWithoutOne) {
  LinkBench b;
  test::write_coocc(b.dir.path(), 2, {{"1", "2"}, {"3", "4"}, {"5", "6"}});
  try {
    export_links(b.run);
    ADD_FAILURE() << "no report";
  } catch (const QuitRun& q) {
    EXPECT_EQ(q.error.message(), "Error BASE/1003  Variable does not exist");
  }
  ASSERT_EQ(b.choices.asked().size(), 1u);
  EXPECT_EQ(b.choices.asked()[0].choices(), (std::vector<Choice>{Choice::Quit, Choice::Retry}));
  // The exception left export_links early, so the areas are closed here before the table file is
  // read.
  b.run.areas.close_all();
  EXPECT_EQ(dump_dbf(b / "coocc.dbf"), "      0|     2\n      3|     0\n      5|     6\n");
  EXPECT_FALSE(fs::exists(b / "coocc.txt"));
}

// Both records have their diagonal in a numeric field, so the zeroing completes. The error comes
// when the character field V3 is turned into text, and its report offers Quit alone.
TEST(Export, CharacterFieldStopsTheRun) {
  LinkBench b;
  test::write_dbf(b / "coocc.dbf", {{"V1", 'N', 6}, {"V2", 'N', 6}, {"V3", 'C', 6}}, {{{"1", "2", "x"}}, {{"3", "4", "y"}}});
  try {
    export_links(b.run);
    ADD_FAILURE() << "no report";
  } catch (const QuitRun& q) {
    EXPECT_EQ(q.error.message(), "Error BASE/1099  Argument error: STR");
    EXPECT_EQ(q.error.choices(), std::vector<Choice>{Choice::Quit});
  }
  b.run.areas.close_all();
  EXPECT_EQ(dump_dbf(b / "coocc.dbf"), "      0|     2|x     \n      3|     0|y     \n");
  EXPECT_FALSE(fs::exists(b / "coocc.txt"));
}

// With console echo off, the rows of several batches are laid out on the
// workers; the text is the one written a row after another with echo on,
// and the one the rule gives (blank cells and the diagonal read 0).
TEST(Export, RowsOnTheWorkersAsOneLineAfterAnother) {
  const int n = 600;
  std::vector<std::vector<std::string>> rows(n, std::vector<std::string>(n, "0"));
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) {
      // The pattern mixes numbers from -20 to 76, blanks and zeros. Cell (0,0) has k = 0 and holds
      // -20, which the diagonal must turn into 0; cell (0,9) has k = 99 % 23 = 7 and is blank.
      const int k = (i * 37 + j * 11) % 23;
      if (k < 6) rows[i][j] = std::to_string((i + j) % 97 - 20);
      if (k == 7) rows[i][j] = "";
    }
  std::string expected;
  for (int i = 0; i < n; ++i) {
    for (int j = 0; j < n; ++j)
      expected += (j ? "," : "") + (i == j || rows[i][j].empty() ? std::string("0") : rows[i][j]);
    expected += "\r\n";
  }
  for (bool echo : {true, false}) {
    LinkBench b;
    b.run.out.set_echo(echo);
    test::write_coocc(b.dir.path(), n, rows);
    export_links(b.run);
    // Comparing inside EXPECT_TRUE keeps a failure from printing the whole matrix text.
    EXPECT_TRUE(read_file(b / "coocc.txt") == expected) << echo;
    EXPECT_TRUE(read_file(b / "temp.txt") == "\r\n" + expected + "\x1A") << echo;
    EXPECT_EQ(b.run.summary.matrix_rows, static_cast<std::uint32_t>(n)) << echo;
    EXPECT_TRUE(b.choices.asked().empty()) << echo;
  }
}

TEST(Export, TwoThousandFortySixLocationsInSeconds) {
  LinkBench b;
  const int n = 2046;
  std::vector<std::vector<std::string>> rows(n, std::vector<std::string>(n, "0"));
  for (int i = 0; i < n; ++i) {
    rows[i][i] = "";
    // This never hits the blank diagonal: that would need 6i + 1 to be a multiple of 2046, which
    // is itself a multiple of 6.
    rows[i][(i * 7 + 1) % n] = std::to_string(i % 1000);
  }
  test::write_coocc(b.dir.path(), n, rows);
  // The clock starts after the table is written, so the limit covers the export alone.
  auto start = std::chrono::steady_clock::now();
  export_links(b.run);
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::cout << "[ timing   ] export of 2046 locations: " << seconds << " s\n";
  EXPECT_LT(seconds, 20.0);
  std::string expected;
  for (int i = 0; i < n; ++i) {
    for (int j = 0; j < n; ++j) expected += (j ? "," : "") + (i == j ? std::string("0") : rows[i][j]);
    expected += "\r\n";
  }
  EXPECT_TRUE(read_file(b / "coocc.txt") == expected);
}

}  // namespace
}  // namespace kestrin
