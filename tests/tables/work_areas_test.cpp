// Work areas: selection, aliases, opening, creating and closing tables, the
// failures of each, and structure tables.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include "base/numeric.h"
#include "tables/areas_fixture.h"
#include "tables/dbf_file.h"

namespace kestrin::test {
namespace {

namespace fs = std::filesystem;

class WorkAreasTest : public AreasTest {
 protected:
  void write_ti() {
    write_dbf(file("ti.dbf"), {{"PATNR", 'C', 10}, {"TC", 'N', 6}}, {{{"P1", "5"}}, {{"P2", "9"}}});
  }
  void write_words() {
    write_dbf(file("words.dbf"), {{"WORD", 'C', 20}, {"VARNAME", 'C', 6}}, {{{"Essen, DE", "v1"}}});
  }
  // temp.dbf with one structure record per row: name, type, len, dec ("" = blank).
  void write_temp(const std::vector<Row>& rows) {
    write_dbf(file("temp.dbf"),
              {{"FIELD_NAME", 'C', 10}, {"FIELD_TYPE", 'C', 1}, {"FIELD_LEN", 'N', 3}, {"FIELD_DEC", 'N', 3}},
              rows);
  }
  // "NAME type width.decimals " for each field of a table on disk.
  std::string fields_of(const std::string& name) {
    std::string s;
    for (const Col& c : read_dbf(file(name)).cols)
      s += c.name + " " + c.type + " " + std::to_string(c.width) + "." + std::to_string(c.decimals) + " ";
    return s;
  }
};

TEST_F(WorkAreasTest, AreasAreSelectedByNumberTextLetterOrAlias) {
  write_ti();
  // The table sits in area 2, not in area 1, so an alias that finds 2 was truly looked up.
  areas.select(2);
  ASSERT_TRUE(areas.use("ti"));
  // A text is read by its leading number, so " 3" and "3rd" both mean 3. The letters a to k stand
  // for 1 to 11, and a table's alias is found in either case.
  const std::vector<std::pair<std::string, int>> cases = {
      {"1", 1}, {"3", 3}, {"2", 2}, {" 3", 3}, {"b", 2}, {"K", 11}, {"a", 1}, {"ti", 2}, {"TI", 2}, {"3rd", 3}};
  for (const auto& [text, area] : cases) {
    areas.select(text);
    EXPECT_EQ(areas.current(), area) << text;
  }
  areas.select(0);  // the first free area
  EXPECT_EQ(areas.current(), 1);
  // There are eleven areas, so 12 is no area number and is sought as an alias. A failed select
  // leaves the current area as it was.
  EXPECT_EQ(quit_of([&] { areas.select("12"); }), "Error BASE/1002  Alias does not exist: 12||Quit");
  EXPECT_EQ(quit_of([&] { areas.select("geo"); }), "Error BASE/1002  Alias does not exist: GEO||Quit");
  EXPECT_EQ(areas.current(), 1);
}

TEST_F(WorkAreasTest, LettersNameTheElevenAreas) {
  const std::vector<std::pair<char, int>> cases = {{'a', 1}, {'A', 1}, {'c', 3}, {'k', 11}, {'K', 11},
                                                   {'l', 0}, {'1', 0}, {' ', 0}};
  for (const auto& [letter, area] : cases) EXPECT_EQ(WorkAreas::area_of_letter(letter), area) << letter;
}

TEST_F(WorkAreasTest, TablesAreKnownByTheirNameInCapitals) {
  write_ti();
  write_words();
  ASSERT_TRUE(areas.use("ti"));
  areas.select("2");
  ASSERT_TRUE(areas.use("words"));
  EXPECT_EQ(areas.table(1)->alias(), "TI");
  EXPECT_EQ(areas.table(2)->alias(), "WORDS");
  EXPECT_EQ(areas.table(3), nullptr);
  EXPECT_EQ(areas.table(12), nullptr);
  // A field of another area by its letter; the current area stays.
  areas.select("1");
  EXPECT_EQ(areas.get('b', "word").text(), "Essen, DE           ");
  EXPECT_EQ(areas.get('A', "TC").number(), whole(5));
  EXPECT_EQ(areas.current(), 1);
}

TEST_F(WorkAreasTest, OpeningClosesTheTableOfTheAreaFirst) {
  write_ti();
  write_words();
  ASSERT_TRUE(areas.use("ti"));
  ASSERT_TRUE(areas.use("words"));
  EXPECT_EQ(areas.table(1)->alias(), "WORDS");
  // ti.dbf is free again: another opener gets it.
  EXPECT_EQ(DbfFile::open(file("ti.dbf")).status, OpenStatus::Ok);
  areas.close_area();
  EXPECT_EQ(areas.current(), 1);
  EXPECT_EQ(areas.table(1), nullptr);
  areas.select(3);
  ASSERT_TRUE(areas.use("ti"));
  areas.close_all();
  EXPECT_EQ(areas.current(), 1);
  EXPECT_EQ(areas.table(3), nullptr);
}

TEST_F(WorkAreasTest, AMissingTableIsAnOpenErrorWithItsCode) {
  answer({Choice::Default});
  EXPECT_FALSE(areas.use("ti"));
  EXPECT_EQ(last_asked(), "Error DBFNTX/1001  Open error: ti.dbf|(DOS Error 2)|Quit Retry Default");
  EXPECT_EQ(asked().back().routine, "DBUSEAREA");
  EXPECT_EQ(areas.table(1), nullptr);
  answer({});
  EXPECT_EQ(quit_of([&] { areas.use("ti"); }), "Error DBFNTX/1001  Open error: ti.dbf|(DOS Error 2)|Quit Retry Default");
}

// Answers Retry after putting the missing table in place.
class FixingChoices : public ChoiceSource {
 public:
  explicit FixingChoices(std::function<void()> fix) : fix_(std::move(fix)) {}
  Choice choose(const RuntimeError&) override {
    ++asked;
    fix_();
    return Choice::Retry;
  }
  int asked = 0;

 private:
  std::function<void()> fix_;
};

TEST_F(WorkAreasTest, RetryRepeatsTheOpen) {
  FixingChoices fixing([&] { write_ti(); });
  errors.set_source(fixing);
  EXPECT_TRUE(areas.use("ti"));
  EXPECT_EQ(fixing.asked, 1);
  EXPECT_EQ(areas.reccount(), 2u);
  // fixing is a local of this test, so the report must go back to the fixture's source before it
  // is destroyed.
  errors.set_source(*script_);
}

TEST_F(WorkAreasTest, ATableHeldByAnotherProcessFailsSilently) {
  write_ti();
  // Another process opens the table as we do, then waits until we are done.
  int ready[2], done[2];
  // ready carries one byte from the child once it has tried the open. Nothing is written to done,
  // whose closing alone tells the child to finish.
  ASSERT_EQ(::pipe(ready), 0);
  ASSERT_EQ(::pipe(done), 0);
  pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  // The child closes its copy of done[1]; if it held on to it, its read would never see the end of
  // input when the parent closes the other copy.
  if (pid == 0) {
    ::close(ready[0]);
    ::close(done[1]);
    DbfFile::Opened held = DbfFile::open(file("ti.dbf"));
    char c = held.status == OpenStatus::Ok ? 'y' : 'n';
    // The read blocks until the parent closes done, then returns 0. _exit skips the destructors
    // and exit handlers of the forked copy of the test.
    if (::write(ready[1], &c, 1) != 1 || ::read(done[0], &c, 1) < 0) ::_exit(2);
    ::_exit(0);
  }
  ::close(ready[1]);
  ::close(done[0]);
  char c = 0;
  // The parent waits here for the byte, so its own open cannot run before the child holds the
  // table.
  ASSERT_EQ(::read(ready[0], &c, 1), 1);
  ASSERT_EQ(c, 'y');
  EXPECT_FALSE(errors.net_error());
  // A table in use elsewhere asks no question: use returns false and net_error is raised.
  EXPECT_FALSE(areas.use("ti"));
  EXPECT_TRUE(asked().empty());
  EXPECT_TRUE(errors.net_error());
  EXPECT_EQ(areas.table(1), nullptr);
  EXPECT_TRUE(areas.eof());
  ::close(done[1]);  // the other process lets go
  // Waiting for the child to end makes sure its hold is gone; opening right after the close could
  // still find the table taken.
  int status = 0;
  ::waitpid(pid, &status, 0);
  ::close(ready[0]);
  EXPECT_TRUE(areas.use("ti"));
}

TEST_F(WorkAreasTest, ADamagedTableIsReportedAndLeftAlone) {
  // The length 8 keeps the zero bytes, at which a plain C string would end. Bytes 8 and 9 hold the
  // header length, low byte first; here both are 'x', 0x78, giving 0x7878 = 30840, against a file
  // of 8 + 40 = 48 bytes.
  const std::string bytes = std::string("\x03\x7e\x01\x01\x05\x00\x00\x00", 8) + std::string(40, 'x');
  write_file(file("ti.dbf"), bytes);
  EXPECT_EQ(quit_of([&] { areas.use("ti"); }),
            "Error DBFNTX/1012  Corruption detected: ti.dbf (header length 30840 beyond the file's 48 "
            "bytes)||Quit");
  EXPECT_EQ(read_file(file("ti.dbf")), bytes);
}

TEST_F(WorkAreasTest, ATableThatCannotBeCreatedIsACreateError) {
  fs::create_directory(file("matrix.dbf"));
  answer({Choice::Default});
  EXPECT_FALSE(areas.create_structure("matrix"));
  EXPECT_EQ(last_asked(), "Error DBFNTX/1004  Create error: matrix.dbf|(DOS Error 21)|Quit Retry Default");
  EXPECT_EQ(asked().back().routine, "__DBCREATE");
  EXPECT_EQ(areas.table(1), nullptr);
}

TEST_F(WorkAreasTest, ATableOpenInAnAreaIsNotOverwritten) {
  write_ti();
  areas.select(2);
  ASSERT_TRUE(areas.use("ti"));
  const std::string before = read_file(file("ti.dbf"));
  areas.select(1);
  // One answer for each refused attempt: creating ti from another area, then copying the structure
  // onto the very table that is being copied. Neither may cut the file short.
  answer({Choice::Default, Choice::Default});
  EXPECT_FALSE(areas.create_structure("ti"));
  EXPECT_EQ(last_asked(), "Error DBFNTX/1004  Create error: ti.dbf|(DOS Error 32)|Quit Retry Default");
  areas.select(2);
  EXPECT_FALSE(areas.copy_structure("ti"));
  EXPECT_EQ(last_asked(), "Error DBFNTX/1004  Create error: ti.dbf|(DOS Error 32)|Quit Retry Default");
  EXPECT_EQ(read_file(file("ti.dbf")), before);
  EXPECT_EQ(areas.reccount(), 2u);
}

TEST_F(WorkAreasTest, AStructureTableIsCreatedEmptyAtTheEndPosition) {
  write_ti();
  ASSERT_TRUE(areas.use("ti"));
  ASSERT_TRUE(areas.create_structure("temp"));
  EXPECT_EQ(areas.table(1)->alias(), "TEMP");
  EXPECT_EQ(fields_of("temp.dbf"), "FIELD_NAME C 10.0 FIELD_TYPE C 1.0 FIELD_LEN N 3.0 FIELD_DEC N 3.0 ");
  EXPECT_EQ(areas.reccount(), 0u);
  EXPECT_TRUE(areas.eof());
  EXPECT_TRUE(areas.bof());
  EXPECT_EQ(areas.recno(), 1u);
  EXPECT_EQ(DbfFile::open(file("ti.dbf")).status, OpenStatus::Ok);  // ti.dbf was closed
}

TEST_F(WorkAreasTest, CreateFromReadsEveryStructureRecord) {
  // Names are trimmed and put in capitals, as are the types, and a blank FIELD_DEC reads 0: "
  // latit " becomes LATIT.
  write_temp({{{" latit ", "n", "10", "5"}},
              {{"word", "c", "80", ""}},
              {{"Patcount", "N", "6", ""}, true},  // marked records count too
              {{"v12", "n", "6", "0"}}});
  ASSERT_TRUE(areas.use("temp"));  // the structure table itself is open in the area
  ASSERT_TRUE(areas.create_from("geo"));
  EXPECT_EQ(fields_of("geo.dbf"), "LATIT N 10.5 WORD C 80.0 PATCOUNT N 6.0 V12 N 6.0 ");
  EXPECT_EQ(areas.table(1)->alias(), "GEO");
  EXPECT_EQ(areas.reccount(), 0u);
  EXPECT_TRUE(areas.eof());
  EXPECT_EQ(read_dbf(file("temp.dbf")).rows.size(), 4u);
  EXPECT_EQ(DbfFile::open(file("temp.dbf")).status, OpenStatus::Ok);  // temp.dbf was closed again
}

TEST_F(WorkAreasTest, StructuresTheFormatCannotHoldAreRefused) {
  struct Case {
    const char* what;
    std::vector<Row> rows;
  };
  // The rows start out alike and then get names of their own, v1 to v2047, so that the count alone
  // is wrong.
  std::vector<Row> fields_2047(2047, Row{{"v", "n", "6", ""}});
  for (std::size_t i = 0; i < fields_2047.size(); ++i) fields_2047[i].values[0] = "v" + std::to_string(i + 1);
  // A C field's width is FIELD_LEN + 256 * FIELD_DEC, so 0 and 128 make 32768; two such fields and
  // the flag byte come to 65537, over the limit. An N field has no such extension, and 256 is too
  // wide for it.
  const std::vector<Case> cases = {
      {"2047 fields", fields_2047},
      {"an empty name", {{{"a", "n", "6", ""}}, {{"   ", "c", "5", ""}}}},
      {"a record over 65535 bytes", {{{"a", "c", "0", "128"}}, {{"b", "c", "0", "128"}}}},
      {"type X", {{{"a", "x", "6", ""}}}},
      {"width 0", {{{"a", "n", "0", ""}}}},
      {"N wider than 255", {{{"a", "n", "256", ""}}}},
      {"decimals as wide as the field", {{{"a", "n", "3", "3"}}}},
      {"no fields", {}},
  };
  for (const Case& c : cases) {
    write_temp(c.rows);
    EXPECT_EQ(quit_of([&] { areas.create_from("matrix"); }), "Error DBFNTX/1021  Create error: matrix||Quit")
        << c.what;
    EXPECT_FALSE(fs::exists(file("matrix.dbf"))) << c.what;
    EXPECT_EQ(areas.table(1), nullptr);
  }
  fields_2047.pop_back();
  write_temp(fields_2047);
  ASSERT_TRUE(areas.create_from("matrix"));
  EXPECT_EQ(areas.fcount(), 2046);
  EXPECT_EQ(areas.fieldname(2046), "V2046");
}

TEST_F(WorkAreasTest, CopyStructureWritesTempAndLeavesTheAreaAsItWas) {
  write_dbf(file("geo.dbf"), {{"LATIT", 'N', 10, 5}, {"WORD", 'C', 80}, {"NOTE", 'C', 300}, {"IWORDC", 'N', 7}},
            {{{"1.5", "a", "", "1"}}, {{"2.5", "b", "", "2"}}});
  ASSERT_TRUE(areas.use("geo"));
  // Record 2 is current, so a copy that moved the area or left temp.dbf open in it would show
  // below.
  areas.go_to(2);
  ASSERT_TRUE(areas.copy_structure("temp"));
  EXPECT_EQ(areas.table(1)->alias(), "GEO");
  EXPECT_EQ(areas.recno(), 2u);
  EXPECT_EQ(areas.text("WORD").substr(0, 1), "b");
  EXPECT_EQ(dump_dbf(file("temp.dbf")),
            " LATIT     |N| 10|  5\n"
            " WORD      |C| 80|  0\n"
            " NOTE      |C| 44|  1\n"  // 300 = 44 + 256
            " IWORDC    |N|  7|  0\n");
  // ... and a table created from it has the same fields.
  areas.select(2);
  // FIELD_LEN 44 and FIELD_DEC 1 turn back into a width of 300, and area 1 keeps its table.
  ASSERT_TRUE(areas.create_from("copy"));
  EXPECT_EQ(fields_of("copy.dbf"), fields_of("geo.dbf"));
  EXPECT_EQ(areas.table(1)->alias(), "GEO");
}

TEST_F(WorkAreasTest, AFailedWriteIsReportedWithItsCode) {
  write_ti();
  ASSERT_TRUE(areas.use("ti"));
  const std::string before = read_file(file("ti.dbf"));
  // A file size limit stands in for a full disk.
  struct rlimit old {};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
  // By default SIGXFSZ would kill the process at the write; when it is ignored, the write fails
  // with EFBIG, the 27 in the report.
  auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
  struct rlimit tight = old;
  // The limit is the present size, so bytes already in the file can be rewritten but none can be
  // added.
  tight.rlim_cur = before.size();
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &tight), 0);
  // The retried write hits the same limit, hence a second question; Default then gives the append
  // up.
  answer({Choice::Retry, Choice::Default});
  areas.append();
  // Limit and handler are put back before the checks, since a failed assertion leaves the test at
  // once and would carry them into later ones.
  setrlimit(RLIMIT_FSIZE, &old);
  std::signal(SIGXFSZ, old_handler);
  ASSERT_EQ(asked().size(), 2u);
  EXPECT_EQ(describe(asked()[0]), "Error DBFNTX/1011  Write error: ti.dbf|(DOS Error 27)|Quit Retry Default");
  EXPECT_EQ(asked()[0].routine, "DBAPPEND");
  EXPECT_EQ(areas.reccount(), 2u);
  EXPECT_EQ(read_dbf(file("ti.dbf")).rows.size(), 2u);
}

}  // namespace
}  // namespace kestrin::test
