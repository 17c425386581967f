// Positions, flags, fields and records of an open table, through the work
// areas the stages use.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "base/numeric.h"
#include "tables/areas_fixture.h"
#include "tables/catalogue.h"

namespace kestrin::test {
namespace {

// Tests share one table, ti.dbf, whose record is a flag byte and 10 + 8 + 6 + 7 characters.
// write_ti puts the file on disk without opening it, open_ti also opens it in the current area,
// and on_disk reads the file afresh, so a test can tell what was stored from what the area
// answers.
class TableTest : public AreasTest {
 protected:
  // ti.dbf: PATNR C(10), NR C(8), TC N(6), EXPECTED N(7,3).
  void write_ti(const std::vector<Row>& rows) {
    write_dbf(file("ti.dbf"), {{"PATNR", 'C', 10}, {"NR", 'C', 8}, {"TC", 'N', 6}, {"EXPECTED", 'N', 7, 3}},
              rows);
  }
  void open_ti(int records) {
    std::vector<Row> rows;
    for (int i = 1; i <= records; ++i) rows.push_back({{"P" + std::to_string(i), "", std::to_string(i), ""}});
    write_ti(rows);
    ASSERT_TRUE(areas.use("ti"));
  }
  std::string state() {
    return std::to_string(areas.recno()) + (areas.eof() ? " eof" : "") + (areas.bof() ? " bof" : "");
  }
  // The raw field texts of record `recno` as stored on disk, joined by '|'.
  std::string on_disk(std::uint32_t recno) {
    DbfContents c = read_dbf(file("ti.dbf"));
    // Records count from 1 and rows from 0. For a recno of 0 or one past the last row, at() throws
    // instead of reading outside the vector.
    const Row& r = c.rows.at(recno - 1);
    std::string s = r.deleted ? "*" : " ";
    for (const std::string& v : r.values) s += v + "|";
    return s;
  }
};

struct Step {
  const char* move;  // top, skip, back, goto N
  const char* state;
};

// rfind with position 0 matches the prefix alone. An unknown word fails the test, so a misspelt
// step cannot pass as no move.
void apply(WorkAreas& a, const std::string& move) {
  if (move == "top") a.go_top();
  else if (move == "skip") a.skip(1);
  else if (move == "back") a.skip(-1);
  else if (move.rfind("goto ", 0) == 0) a.go_to(static_cast<std::uint32_t>(std::stoul(move.substr(5))));
  else FAIL() << "unknown move " << move;
}

TEST_F(TableTest, MovesAndTheirFlagsOverThreeRecords) {
  open_ti(3);
  EXPECT_EQ(state(), "1");
  // With three records the end position is 4. Skipping there raises eof alone, while a goto to 0,
  // 4 or 99 lands there with both flags up. One step back from either gives record 3 with both
  // flags down.
  const std::vector<Step> steps = {
      {"back", "1 bof"},     // before the first record: stays there
      {"skip", "2"},        {"skip", "3"},
      {"skip", "4 eof"},     // past the last: the end position
      {"skip", "4 eof"},     {"back", "3"},  // from the end position back to the last record
      {"goto 0", "4 eof bof"}, {"back", "3"},
      {"goto 4", "4 eof bof"}, {"goto 99", "4 eof bof"},
      {"goto 2", "2"},      {"top", "1"},
      {"back", "1 bof"},    {"back", "1 bof"},
  };
  for (const Step& s : steps) {
    apply(areas, s.move);
    EXPECT_EQ(state(), s.state) << "after " << s.move;
  }
}

TEST_F(TableTest, MovesOverAnEmptyTableStayAtTheEndPosition) {
  open_ti(0);
  EXPECT_EQ(state(), "1 eof bof");
  // The end position of an empty table is 1, one past zero records. A skip forward takes bof down,
  // a step back raises it again, and top and goto leave both flags up.
  const std::vector<Step> steps = {
      {"skip", "1 eof"}, {"back", "1 eof bof"}, {"top", "1 eof bof"}, {"goto 1", "1 eof bof"}};
  for (const Step& s : steps) {
    apply(areas, s.move);
    EXPECT_EQ(state(), s.state) << "after " << s.move;
  }
}

TEST_F(TableTest, TheEndPositionReadsBlankAndIgnoresAssignments) {
  // The record is filled and marked deleted, so a blank, zero or unmarked answer further down
  // cannot have come from record 1.
  write_ti({{{"P1", "n1", "7", "1.500"}, true}});
  ASSERT_TRUE(areas.use("ti"));
  const std::string before = read_file(file("ti.dbf"));
  areas.go_to(0);
  EXPECT_EQ(areas.text("PATNR"), std::string(10, ' '));
  EXPECT_EQ(areas.num("TC"), whole(0));
  EXPECT_EQ(areas.num("EXPECTED"), whole(0));
  EXPECT_FALSE(areas.deleted());
  areas.set("TC", whole(5));
  areas.set("PATNR", "X");
  areas.set("EXPECTED", whole(100000));  // would not fit, but is ignored without a report
  areas.recall();
  EXPECT_TRUE(asked().empty());
  EXPECT_EQ(read_file(file("ti.dbf")), before);
}

TEST_F(TableTest, AppendGivesABlankCurrentRecord) {
  open_ti(2);
  // Record 1 is marked and current before the append, so a new record that inherited its mark or
  // its texts would show.
  areas.go_to(1);
  areas.del();
  areas.append();
  EXPECT_EQ(state(), "3");
  EXPECT_EQ(areas.reccount(), 3u);
  EXPECT_FALSE(areas.deleted());
  EXPECT_EQ(areas.text("PATNR"), std::string(10, ' '));
  EXPECT_EQ(areas.text("TC"), std::string(6, ' '));  // blank N text, which reads 0
  EXPECT_EQ(areas.num("TC"), whole(0));
  EXPECT_EQ(on_disk(3), "           |        |      |       |");
}

TEST_F(TableTest, AssignmentsStoreTheFieldTexts) {
  open_ti(1);
  struct Case {
    const char* field;
    Value value;
    const char* stored;  // record 1 on disk after the assignment
  };
  // The cases build on one another: stored is the whole record after the assignments so far, so a
  // write spilling into a neighbouring field shows. 100 / 3 is rounded to three decimals, 1.5625
  // lies halfway and goes up to 1.563, and -99.9994 becomes -99.999, which fills all seven
  // characters.
  const std::vector<Case> cases = {
      {"patnr", "ABCDEFGHIJKL", " ABCDEFGHIJ|        |     1|       |"},  // cut
      {"NR", "n1", " ABCDEFGHIJ|n1      |     1|       |"},                // padded
      {"Tc", whole(12), " ABCDEFGHIJ|n1      |    12|       |"},
      {"EXPECTED", whole(100) / whole(3), " ABCDEFGHIJ|n1      |    12| 33.333|"},
      {"EXPECTED", decimal(1.5625, 4), " ABCDEFGHIJ|n1      |    12|  1.563|"},
      {"EXPECTED", decimal(-99.9994, 4), " ABCDEFGHIJ|n1      |    12|-99.999|"},
  };
  for (const Case& c : cases) {
    areas.set(c.field, c.value);
    EXPECT_EQ(on_disk(1), c.stored) << c.field;
  }
  // Reads come back rounded to the field's decimals.
  EXPECT_EQ(areas.num("expected"), decimal(-99.999, 3));
  EXPECT_EQ(str(areas.num("EXPECTED")), "-99.999");
  EXPECT_TRUE(asked().empty());
}

TEST_F(TableTest, ANumberTooWideLeavesAsterisksThenQuitEndsTheRun) {
  open_ti(1);
  answer({Choice::Quit});
  // 1000 takes the form 1000.000, eight characters for a width of seven. The asterisks are in the
  // file although the answer was Quit, so storing them does not depend on the answer.
  EXPECT_EQ(quit_of([&] { areas.set("expected", whole(1000)); }),
            "Error DBFNTX/1021  Data width error: EXPECTED||Quit Default");
  EXPECT_EQ(on_disk(1), " P1        |        |     1|*******|");
}

TEST_F(TableTest, ANumberTooWideWithDefaultKeepsAsterisksThatReadZero) {
  open_ti(1);
  answer({Choice::Default});
  // The width is judged after rounding: -99.9996 becomes -100.000, eight characters, where
  // -99.9994 would round to -99.999 and fit.
  areas.set("EXPECTED", decimal(-99.9996, 4));
  ASSERT_EQ(asked().size(), 1u);
  EXPECT_EQ(asked()[0].routine, "FIELDPUT");
  EXPECT_EQ(areas.text("EXPECTED"), "*******");
  EXPECT_EQ(areas.num("EXPECTED"), whole(0));
  EXPECT_EQ(on_disk(1), " P1        |        |     1|*******|");
  areas.set("EXPECTED", whole(12));
  EXPECT_EQ(on_disk(1), " P1        |        |     1| 12.000|");
}

TEST_F(TableTest, AValueOfTheWrongKindIsADataTypeError) {
  open_ti(1);
  // The text "12" would make a number, yet it is not converted: the kind of the value must match
  // the field's type. The closing look at the disk shows that the refused assignments changed
  // nothing.
  EXPECT_EQ(quit_of([&] { areas.set("TC", "12"); }),
            "Error DBFNTX/1020  Data type error: ti.dbf (field TC is of type N, a text is stored)||Quit");
  EXPECT_EQ(
      quit_of([&] { areas.set("patnr", whole(1)); }),
      "Error DBFNTX/1020  Data type error: ti.dbf (field PATNR is of type C, a number is stored)||Quit");
  EXPECT_EQ(quit_of([&] { areas.num("NR"); }),
            "Error DBFNTX/1020  Data type error: ti.dbf (field NR is of type C, a number is needed)||Quit");
  EXPECT_EQ(on_disk(1), " P1        |        |     1|       |");
}

TEST_F(TableTest, AMissingFieldIsReportedInCapitalsWithRetry) {
  open_ti(1);
  EXPECT_EQ(quit_of([&] { areas.get("nosuch"); }), "Error BASE/1003  Variable does not exist: NOSUCH||Quit Retry");
  // Retry looks for the field again and misses it again, so a single assignment asks twice and the
  // second answer, Quit, ends it.
  answer({Choice::Retry, Choice::Quit});
  EXPECT_EQ(quit_of([&] { areas.set("Vx", whole(1)); }), "Error BASE/1003  Variable does not exist: VX||Quit Retry");
  EXPECT_EQ(asked().size(), 2u);
  EXPECT_EQ(asked()[0].routine, "FIELDPUT");
  EXPECT_FALSE(areas.has_field("nosuch"));
  EXPECT_TRUE(areas.has_field("patnr"));
}

TEST_F(TableTest, FieldsByNameInAnyCaseAndByNumber) {
  open_ti(2);
  EXPECT_EQ(areas.text("patnr"), "P1        ");
  EXPECT_EQ(areas.text("PatNr"), areas.text("PATNR"));
  EXPECT_EQ(areas.fcount(), 4);
  const std::vector<std::pair<int, std::string>> names = {
      {0, ""}, {1, "PATNR"}, {3, "TC"}, {4, "EXPECTED"}, {5, ""}, {-1, ""}};
  for (const auto& [n, name] : names) EXPECT_EQ(areas.fieldname(n), name) << n;
  EXPECT_EQ(areas.fieldget(3).number(), whole(1));
  areas.fieldput(3, whole(9));
  areas.fieldput(9, whole(9));  // out of range: ignored
  EXPECT_EQ(areas.num("TC"), whole(9));
  EXPECT_EQ(on_disk(1), " P1        |        |     9|       |");
}

// Names alike in their start, end or length, asked for over and over in
// turns, each find its own field (or none), whatever the lookups remember.
TEST_F(TableTest, NamesAlikeFindTheirOwnFields) {
  const std::vector<std::string> fields = {"A", "AB", "ABC", "ABCD", "ABCDE", "ABCDEFG", "ABCDEFGH", "ABCDEFGHI", "BBCD",
                                           "ABCDEFGHIJ"};
  std::vector<Col> columns;
  for (const std::string& f : fields) columns.push_back({f, 'C', 2});
  write_dbf(file("t.dbf"), columns, {});
  ASSERT_TRUE(areas.use("t"));
  Table& t = *areas.table(areas.current());
  // The index counts from 0, unlike fieldname, and -1 means no such field. Lower case and a
  // trailing blank still find ABCD, but the same letters in another order do not. ABCDEFGHIK
  // differs from the last field in its tenth character alone.
  const std::vector<std::pair<std::string, int>> asked = {
      {"A", 0},       {"AB", 1},        {"ABC", 2},          {"ABCD", 3},        {"ABCDE", 4},   {"ABCDEFG", 5},
      {"ABCDEFGH", 6}, {"ABCDEFGHI", 7}, {"BBCD", 8},         {"ABCDEFGHIJ", 9},  {"abcd", 3},    {"ABCD ", 3},
      {"ACBD", -1},   {"AC", -1},       {"ABCDEFGHIK", -1},  {"ABCDEFGHIJKLMNOP", -1}, {"B", -1}, {"ABDC", -1}};
  for (int round = 0; round < 3; ++round)
    for (const auto& [name, index] : asked) EXPECT_EQ(t.field_index(name), index) << name << ", round " << round;
}

TEST_F(TableTest, DeletionMarksAreVisibleAndPackRemovesThem) {
  struct Case {
    std::vector<bool> marks;
    std::string left;  // PATNR of the records after the pack
    const char* state;
  };
  const std::vector<Case> cases = {
      {{false, false, false}, "P1 P2 P3 ", "1"},
      {{true, false, true, false}, "P2 P4 ", "1"},
      {{true, true}, "", "1 eof bof"},  // all marked: an empty table at the end position
  };
  for (const Case& c : cases) {
    // Each round writes ti.dbf anew, so the table of the round before has to be closed first.
    areas.close_all();
    std::vector<Row> rows;
    for (std::size_t i = 0; i < c.marks.size(); ++i)
      rows.push_back({{"P" + std::to_string(i + 1), "", "1", ""}, c.marks[i]});
    write_ti(rows);
    ASSERT_TRUE(areas.use("ti"));
    std::string seen;
    areas.eval([&] { seen += areas.deleted() ? "*" : "-"; });
    std::string expected;
    for (bool m : c.marks) expected += m ? "*" : "-";
    EXPECT_EQ(seen, expected);  // marked records are walked like the others
    // Starting the pack from the last record shows that it goes to the top by itself: with two of
    // four records removed, record 4 is gone and the state is 1.
    areas.go_to(static_cast<std::uint32_t>(c.marks.size()));
    ASSERT_TRUE(areas.pack());
    EXPECT_EQ(state(), c.state);
    std::string left;
    areas.eval([&] { left += alltrim(areas.text("PATNR")) + " "; });
    EXPECT_EQ(left, c.left);
    EXPECT_EQ(read_dbf(file("ti.dbf")).rows.size(), areas.reccount());
  }
}

TEST_F(TableTest, DeleteAndRecallWriteTheFlag) {
  open_ti(2);
  areas.go_to(2);
  areas.del();
  EXPECT_TRUE(areas.deleted());
  EXPECT_EQ(on_disk(2)[0], '*');
  areas.recall();
  EXPECT_FALSE(areas.deleted());
  EXPECT_EQ(on_disk(2)[0], ' ');
}

TEST_F(TableTest, EvalWalksFromTheTopWithAndWithoutACondition) {
  open_ti(5);
  // Starting at record 3 shows that eval goes to the top first; a walk from here would miss P1 and
  // P2. It ends one past the last record, at 6.
  areas.go_to(3);
  std::string all;
  areas.eval([&] { all += alltrim(areas.text("PATNR")) + " "; });
  EXPECT_EQ(all, "P1 P2 P3 P4 P5 ");
  EXPECT_EQ(state(), "6 eof");
  std::string some;
  // The condition is asked with the record already current: TC runs from 1 to 5, so a bound of 4
  // leaves P4 and P5.
  areas.eval([&] { some += alltrim(areas.text("PATNR")) + " "; }, [&] { return areas.num("TC") >= whole(4); });
  EXPECT_EQ(some, "P4 P5 ");
  // The action may change the record it is on.
  areas.eval([&] { areas.set("NR", "n" + alltrim(str(whole(areas.recno())))); });
  EXPECT_EQ(on_disk(5), " P5        |n5      |     5|       |");
}

TEST_F(TableTest, AnEmptyAreaAnswersWithoutErrorsOrReportsTheOperation) {
  EXPECT_TRUE(areas.eof());
  EXPECT_EQ(areas.reccount(), 0u);
  EXPECT_EQ(areas.fcount(), 0);
  EXPECT_EQ(areas.fieldname(1), "");
  EXPECT_FALSE(areas.deleted());
  EXPECT_TRUE(asked().empty());
  // Each name is the routine the report must give for its operation. The check for an open table
  // comes before the arguments matter: geo2.txt is not written here, yet the error is about the
  // area.
  const std::vector<std::pair<std::string, std::function<void()>>> ops = {
      {"DBSKIP", [&] { areas.skip(); }},
      {"DBGOTOP", [&] { areas.go_top(); }},
      {"DBGOTO", [&] { areas.go_to(1); }},
      {"DBAPPEND", [&] { areas.append(); }},
      {"DBDELETE", [&] { areas.del(); }},
      {"DBRECALL", [&] { areas.recall(); }},
      {"__DBPACK", [&] { areas.pack(); }},
      {"DBEVAL", [&] { areas.eval([] {}); }},
      {"FIELDPUT", [&] { areas.set("TC", whole(1)); }},
      {"DBCREATEINDEX", [&] { areas.create_index("tc", "tc"); }},
      {"DBSEEK", [&] { areas.seek("x"); }},
      {"DBSETFILTER", [&] { areas.set_filter([] { return true; }, "x"); }},
      {"DBSETRELATION", [&] { areas.set_relation('b', "WORD"); }},
      {"__DBCOPYXSTRUCT", [&] { areas.copy_structure(); }},
      {"__DBDELIM", [&] { areas.append_delimited("geo2.txt"); }},
  };
  for (const auto& [name, op] : ops)
    EXPECT_EQ(quit_of(op), "Error DBCMD/2001  Workarea not in use: " + name + "||Quit") << name;
  // Reading differs from storing: get reports a missing variable, where set above reports the
  // area.
  EXPECT_EQ(quit_of([&] { areas.get("TC"); }), "Error BASE/1003  Variable does not exist: TC||Quit Retry");
}

TEST_F(TableTest, AWalkOverTheWidestTableReadsEveryFieldQuickly) {
  // 2046 N(6) fields, as a link matrix over 2046 locations.
  ASSERT_TRUE(areas.create_structure("temp"));
  std::vector<StructureRecord> cells;
  std::vector<std::string> names;
  for (int i = 1; i <= 2046; ++i) names.push_back("v" + std::to_string(i));
  for (const std::string& n : names) cells.push_back(matrix_cell(n));
  append_structure(areas, cells);
  ASSERT_TRUE(areas.create_from("matrix"));
  ASSERT_EQ(areas.fcount(), 2046);
  const int records = 1000;
  for (int r = 0; r < records; ++r) areas.append();
  auto start = std::chrono::steady_clock::now();
  std::int64_t cells_read = 0;
  for (areas.go_top(); !areas.eof(); areas.skip()) {
    for (int c = 1; c <= areas.fcount(); ++c) {
      // Passing the name, not the number, makes each read look up its field. The appended records
      // are blank and read 0, so each cell counts: 1000 * 2046 = 2046000.
      if (areas.num(areas.fieldname(c)) < whole(1)) ++cells_read;
    }
  }
  // The walk stopped at the end position, where an assignment is ignored, so a real record has to
  // be current before the set.
  areas.go_to(records);
  areas.set("V2046", whole(17));
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_EQ(cells_read, std::int64_t{records} * 2046);
  EXPECT_EQ(areas.num("v2046"), whole(17));
  EXPECT_LT(seconds, 30.0);  // two million cells by name: well under a second optimised
}

}  // namespace
}  // namespace kestrin::test
