// The top-cited marks of ti.dbf, the citation sums and observed/expected
// counts of every location, and the z-test, in both passes.
#include "stats/ztest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

#include "stats/stage_bench.h"

namespace kestrin {
namespace {

using test::Bench;
using test::columns;
using test::GeoRow;
using test::Link;
using test::read_dbf;
using test::visible;

// ti.dbf with the number texts n1, n2, ... as the link matrix generation
// leaves them, and the given citation counts; `marked` records start marked.
void write_patents(const std::filesystem::path& dir, const std::vector<std::string>& tcs,
                   const std::vector<bool>& marked = {}) {
  std::vector<test::Row> rows;
  for (std::size_t i = 0; i < tcs.size(); ++i)
    rows.push_back({{"P" + std::to_string(i + 1), "n" + std::to_string(i + 1), tcs[i]},
                    i < marked.size() && marked[i]});
  test::write_dbf(dir / "ti.dbf", {{"PATNR", 'C', 10}, {"NR", 'C', 8}, {"TC", 'N', 6}}, rows);
}

std::string marks(const std::filesystem::path& dir) {
  std::string s;
  for (const test::Row& r : read_dbf(dir / "ti.dbf").rows) s += r.deleted ? '*' : '.';
  return s;
}

Link link(const std::string& city, const std::string& nr) { return Link{"P", city, "", "", nr}; }

TEST(TopCited, NumberToMark) {
  struct Case {
    std::uint32_t reccount;
    std::int64_t vperc;
    std::int64_t vtop10;
  } cases[] = {{10, 25, 3}, {6, 25, 2}, {1, 25, 0}, {6, 10, 1}, {6, 5, 0}, {0, 25, 0}, {8, 25, 2}, {6, -10, -1}};
  for (const Case& c : cases)
    EXPECT_EQ(top_cited_count(c.reccount, whole(c.vperc)), whole(c.vtop10)) << c.reccount << " " << c.vperc;
}

TEST(TopCited, MarksTheTopShareWithTiesAtTheBoundary) {
  // Citation counts 9, 7, 7, 7, 3, 1 in the physical order 7, 1, 9, 3, 7, 7.
  const std::vector<std::string> tcs = {"7", "1", "9", "3", "7", "7"};
  struct Case {
    std::int64_t vperc;
    const char* marks;
  } cases[] = {
      {25, "*.*.**"},   // VTOP10 2 (1.5 rounded); the 2nd from the top has 7: all 7s too
      {10, "..*..."},   // VTOP10 1 (0.6 rounded): only the 9
      {5, "..*..."},    // VTOP10 0 (0.3 rounded): still the highest count
      {0, "..*..."},
      {-10, "..*..."},
      {50, "*.*.**"},   // VTOP10 3: the 3rd is a 7
      {100, "******"},
      {200, "******"},
  };
  for (const Case& c : cases) {
    Bench b;
    test::write_geo(b.dir.path(), {});
    test::write_temp2(b.dir.path(), {});
    write_patents(b.dir.path(), tcs, {true, true, false, false, false, true});  // stale marks
    b.run.vperc = whole(c.vperc);
    ztest_pass(b.run, Pass::Fractional);
    EXPECT_EQ(marks(b.dir.path()), c.marks) << "VPERC " << c.vperc;
  }
}

// Three thousand patents of few distinct counts, every seventh marked
// before: the marks are exactly the patents whose count reaches that of the
// VTOP10-th from the top (the top one when VTOP10 is below 1, all of them
// when it is the count of records or more).
TEST(TopCited, ManyPatentsWithTiesMarkEveryCountFromTheBoundaryUp) {
  constexpr int kPatents = 3000;
  std::vector<std::string> tcs;
  std::vector<bool> stale;
  for (int i = 0; i < kPatents; ++i) {
    tcs.push_back(std::to_string((i * 7919) % 61));
    stale.push_back(i % 7 == 0);
  }
  std::vector<int> descending;
  for (const std::string& t : tcs) descending.push_back(std::stoi(t));
  std::sort(descending.rbegin(), descending.rend());
  for (const std::int64_t vperc : {0, 1, 25, 50, 99, 100}) {
    Bench b;
    test::write_geo(b.dir.path(), {});
    test::write_temp2(b.dir.path(), {});
    write_patents(b.dir.path(), tcs, stale);
    b.run.vperc = whole(vperc);
    ztest_pass(b.run, Pass::Fractional);
    const std::int64_t vtop10 = (kPatents * vperc + 50) / 100;
    const int bound = descending[static_cast<std::size_t>(std::clamp<std::int64_t>(vtop10, 1, kPatents) - 1)];
    std::string expected;
    for (const std::string& t : tcs) expected += std::stoi(t) >= bound ? '*' : '.';
    EXPECT_EQ(marks(b.dir.path()), expected) << "VPERC " << vperc;
  }
}

TEST(TopCited, TwoPatentsSharingTheTopWithNothingToMark) {
  Bench b;
  test::write_geo(b.dir.path(), {});
  test::write_temp2(b.dir.path(), {});
  write_patents(b.dir.path(), {"5", "9", "9"});
  b.run.vperc = whole(5);  // VTOP10 = ROUND(0.15) = 0
  ztest_pass(b.run, Pass::Fractional);
  EXPECT_EQ(marks(b.dir.path()), ".**");
}

TEST(TopCited, EmptyPatentTableGetsNoMark) {
  Bench b;
  test::write_geo(b.dir.path(), {{{{"WORD", "A, XX"}, {"WORDCOUNT", "4.00000"}, {"IWORDC", "4"}}}});
  test::write_temp2(b.dir.path(), {link("A, XX", "n1")});
  write_patents(b.dir.path(), {});
  ztest_pass(b.run, Pass::Fractional);
  EXPECT_EQ(read_dbf(b / "ti.dbf").rows.size(), 0u);
  // E = 1, O = 0: p1 0, p2 0.25, p 0.125, z = -0.25 / SQRT(0.125 * 0.875 * 0.5).
  EXPECT_EQ(columns(b / "geo.dbf", {"TC", "OBSERVED", "EXPECTED", "ZSCORE"}), " |     0.000|  0.000|  1.000| -1.069\n");
}

// Patents: n1 (TC 50) and n2 (TC 40) are the top-cited two of eight at VPERC
// 25 (VTOP10 = 2; the third has TC 6).
const std::vector<std::string> kPatentCounts = {"50", "40", "1", "2", "3", "4", "5", "6"};

GeoRow location(const std::string& word, const std::string& wordcount, const std::string& iwordc) {
  return {{{"WORD", word}, {"WORDCOUNT", wordcount}, {"IWORDC", iwordc}, {"PATCOUNT", "1"}}};
}

std::vector<GeoRow> locations() {
  return {
      location("Nine, XX", "20", "9"),     location("Two, XX", "20", "5"),
      location("None, XX", "20", "4"),     location("Degen, XX", "2", "4"),
      location("Quarter, XX", "4.25", "3"), location("Paris, FR", "8", "2"),
      location("Paris, FRANCE", "8", "1"), location("", "10", "2"),
      location("Lost, XX", "5", "1"),      location("Zero, XX", "0", "0"),
      location("Tiny, XX", "0.001", "0"),
  };
}

std::vector<Link> links() {
  std::vector<Link> l;
  for (int i = 0; i < 9; ++i) l.push_back(link("Nine, XX", "n1"));
  l.push_back(link("Two, XX", "n2"));
  l.push_back(link("Paris, FR", "n1"));
  for (int i = 0; i < 3; ++i) l.push_back(link("Two, XX", "n3"));
  for (int i = 0; i < 4; ++i) l.push_back(link("Degen, XX", "n1"));
  l.push_back(link("Paris, FRANCE", "n2"));
  l.push_back(link("Quarter, XX", "n1"));
  l.push_back(link("", "n5"));
  l.push_back(link("Two, XX", "n2"));
  l.push_back(link("Quarter, XX", "n1"));
  l.push_back(link("Lost, XX", "n99"));  // a patent ti.dbf does not hold
  l.push_back(link("", "n2"));
  l.push_back(link("Paris, FR", "n8"));
  return l;
}

void write_inputs(Bench& b) {
  test::write_geo(b.dir.path(), locations());
  test::write_temp2(b.dir.path(), links());
  write_patents(b.dir.path(), kPatentCounts);
}

const std::vector<std::string> kFractional = {"TC", "OBSERVED", "EXPECTED", "ZSCORE"};
const std::vector<std::string> kWhole = {"ITC", "IOBS", "IEXP", "IZSCORE"};

// Fractional pass, VPERC 25 (E = WORDCOUNT * 25 / 100 stored with 3 decimals):
// - Nine: 9 links to n1: TC 450, O 9, E 5; p1 0.45, p2 0.25, p 0.35,
//   z = 0.2 / SQRT(0.35 * 0.65 * 0.1) = 1.32599 -> 1.326.
// - Two: 2 links to n2 and 3 to n3 (unmarked): TC 2*40 + 3*1 = 83, O 2, z -1.248.
// - None: no link, O 0: z -2.390.
// - Degen: n 2, 4 marked links, E 0.5: p = (4 + 0.5) / 4 = 1.125: degenerate.
// - Quarter: E = 1.0625 stored 1.063; O 2: p1 = 2/4.25, p2 = 1.063/4.25,
//   z = 0.66942 -> 0.669 (the unrounded 1.0625 would give 0.670).
// - Paris, FR collects its own links only (n1 marked, n8 TC 6): TC 56, O 1;
//   Paris, FRANCE its one link to n2: TC 40, O 1.
// - The empty name collects the blank-CITY links (n5 TC 3, n2): TC 43, O 1.
// - Lost: its patent is not in ti.dbf: TC 0, O 0, E 1.25, z -1.195.
// - Zero: count 0, marked, no z. Tiny: E 0.00025 stored 0.000, O 0: p 0,
//   degenerate.
const std::string kFractionalResult =
    " |   450.000|  9.000|  5.000|  1.326\n"
    " |    83.000|  2.000|  5.000| -1.248\n"
    " |     0.000|  0.000|  5.000| -2.390\n"
    "*|   200.000|  4.000|  0.500|  0.000\n"
    " |   100.000|  2.000|  1.063|  0.669\n"
    " |    56.000|  1.000|  2.000| -0.641\n"
    " |    40.000|  1.000|  2.000| -0.641\n"
    " |    43.000|  1.000|  2.500| -0.883\n"
    " |     0.000|  0.000|  1.250| -1.195\n"
    "*|     0.000|  0.000|  0.000|  0.000\n"
    "*|     0.000|  0.000|  0.000|  0.000\n";

TEST(ZTestPass, FractionalCounts) {
  Bench b;
  write_inputs(b);
  b.run.out.set_echo(false);
  ztest_pass(b.run, Pass::Fractional);
  EXPECT_EQ(columns(b / "geo.dbf", kFractional), kFractionalResult);
  // The second pass's fields are untouched.
  std::string untouched;
  for (char flag : std::string("   *     **")) untouched += flag + std::string("|     0.000|  0.000|  0.000|  0.000\n");
  EXPECT_EQ(columns(b / "geo.dbf", {"ITC", "IOBS", "IEXP", "IZSCORE"}), untouched);
  EXPECT_EQ(marks(b.dir.path()), "**......");
  // Two degenerate locations: echo on, the screen cleared once for each.
  EXPECT_TRUE(b.run.out.echo());
  EXPECT_EQ(b.console.clears(), 2);
  EXPECT_TRUE(b.choices.asked().empty());
}

TEST(ZTestPass, WholeCountsAfterTheFractionalPass) {
  Bench b;
  write_inputs(b);
  ztest_pass(b.run, Pass::Fractional);
  b.run.areas.close_all();
  b.run.out.set_echo(false);
  const int clears = b.console.clears();
  ztest_pass(b.run, Pass::Whole);
  // E = IWORDC / 4. Nine: n 9, O 9, E 2.25: p1 1, p2 0.25, p 0.625,
  // z = 0.75 / SQRT(0.625 * 0.375 * 2/9) = 3.28634 -> 3.286. Degen (n 4,
  // O 4, E 1: p 0.625) is no longer degenerate but keeps the first pass's
  // mark. Lost: -0.53452 -> -0.535 (half away from zero).
  EXPECT_EQ(columns(b / "geo.dbf", kWhole),
            " |   450.000|  9.000|  2.250|  3.286\n"
            " |    83.000|  2.000|  1.250|  0.506\n"
            " |     0.000|  0.000|  1.000| -1.069\n"
            "*|   200.000|  4.000|  1.000|  2.191\n"
            " |   100.000|  2.000|  0.750|  1.024\n"
            " |    56.000|  1.000|  0.500|  0.516\n"
            " |    40.000|  1.000|  0.250|  1.095\n"
            " |    43.000|  1.000|  0.500|  0.516\n"
            " |     0.000|  0.000|  0.250| -0.535\n"
            "*|     0.000|  0.000|  0.000|  0.000\n"
            "*|     0.000|  0.000|  0.000|  0.000\n");
  EXPECT_EQ(columns(b / "geo.dbf", kFractional), kFractionalResult);
  EXPECT_EQ(marks(b.dir.path()), "**......");
  EXPECT_FALSE(b.run.out.echo()) << "no degenerate location in this pass";
  EXPECT_EQ(b.console.clears(), clears);
}

TEST(ZTestPass, StateLeftForTheLayer) {
  Bench b;
  write_inputs(b);
  ztest_pass(b.run, Pass::Fractional);
  WorkAreas& areas = b.run.areas;
  EXPECT_EQ(areas.current(), 1);
  EXPECT_TRUE(areas.eof());
  EXPECT_EQ(areas.table(1)->alias(), "GEO");
  EXPECT_EQ(areas.table(1)->order(), nullptr);
  EXPECT_EQ(areas.table(1)->filter_text(), "");
  ASSERT_NE(areas.table(2), nullptr);
  EXPECT_EQ(areas.table(2)->alias(), "TEMP2");
  EXPECT_NE(areas.table(2)->order(), nullptr);
  ASSERT_NE(areas.table(3), nullptr);
  EXPECT_EQ(areas.table(3)->alias(), "TI");
  EXPECT_NE(areas.table(3)->order(), nullptr);
  for (const char* f : {"city.ntx", "tc.ntx", "nr.ntx"}) EXPECT_TRUE(std::filesystem::exists(b / f)) << f;
  if (test::have_perl_xbase()) {
    // nr.ntx indexes ti.dbf; tc.ntx holds ti.dbf from the highest count down.
    EXPECT_EQ(test::perl_ntx_walk(b / "nr.ntx", 'C'), "1\tn1\n2\tn2\n3\tn3\n4\tn4\n5\tn5\n6\tn6\n7\tn7\n8\tn8\n");
    std::string order;
    const std::string walk = test::perl_ntx_walk(b / "tc.ntx", 'N');
    std::istringstream lines(walk);
    for (std::string line; std::getline(lines, line);) order += line.substr(0, line.find('\t')) + " ";
    EXPECT_EQ(order, "1 2 8 7 6 5 4 3 ");
  }
}

TEST(ZTestPass, LinkSumTooWideAfterDefaultKeepsAsterisks) {
  Bench b({Choice::Default});
  test::write_geo(b.dir.path(), {location("Heavy, XX", "8", "8")});
  test::write_temp2(b.dir.path(), {link("Heavy, XX", "n1"), link("Heavy, XX", "n1")});
  write_patents(b.dir.path(), {"999999"});
  b.run.vperc = whole(100);
  ztest_pass(b.run, Pass::Fractional);
  ASSERT_EQ(b.choices.asked().size(), 1u);
  EXPECT_EQ(b.choices.asked()[0].message(), "Error DBFNTX/1021  Data width error: TC");
  // 2 * 999999 = 1999998 does not fit N(10,3). With VPERC 100: O 2, E 8,
  // p1 0.25, p2 1, p 0.625, z = -0.75 / SQRT(0.625 * 0.375 * 0.25) = -3.098.
  EXPECT_EQ(columns(b / "geo.dbf", kFractional), " |**********|  2.000|  8.000| -3.098\n");
}

// More locations than the scores take at once, some marked before, with
// ZSCORE narrowed to N(5,2): every record gets the mark or the score that
// the z-test of its stored count, O and E gives, in its own place; the
// score too wide for the field is reported once and stored as asterisks.
TEST(ZTestPass, ScoresEveryLocationOfALargeTable) {
  constexpr int kLocations = 40000;
  Bench b({Choice::Default});
  std::vector<test::Col> cols = test::geo_cols();
  for (test::Col& c : cols)
    if (c.name == "ZSCORE") c = {"ZSCORE", 'N', 5, 2};
  std::vector<test::Row> rows;
  for (int i = 1; i <= kLocations; ++i) {
    // No count, a degenerate share (E rounds to 0 with no link), the one
    // score too wide, or a plain score from the size of the count.
    const std::string count = i % 7 == 0 ? "0" : i % 11 == 0 ? "0.001" : i == 23456 ? "3000" : std::to_string(i % 97 + 1);
    test::Row r;
    r.deleted = i % 13 == 0;
    for (const test::Col& c : cols) {
      if (c.name == "WORD") r.values.push_back("L" + std::to_string(i) + ", XX");
      else if (c.name == "WORDCOUNT") r.values.push_back(count);
      else if (c.type == 'N') r.values.push_back(c.decimals > 0 ? "0." + std::string(static_cast<std::size_t>(c.decimals), '0') : "0");
      else r.values.push_back("");
    }
    rows.push_back(r);
  }
  test::write_dbf(b / "geo.dbf", cols, rows);
  test::write_temp2(b.dir.path(), {link("L1, XX", "n2")});
  write_patents(b.dir.path(), {"5", "4", "3", "2"});
  b.run.out.set_echo(false);
  ztest_pass(b.run, Pass::Fractional);

  ASSERT_EQ(b.choices.asked().size(), 1u);
  EXPECT_EQ(b.choices.asked()[0].message(), "Error DBFNTX/1021  Data width error: ZSCORE");
  const test::DbfContents after = read_dbf(b / "geo.dbf");
  std::size_t at[4] = {};  // WORDCOUNT, OBSERVED, EXPECTED, ZSCORE
  for (std::size_t c = 0; c < after.cols.size(); ++c) {
    const std::string& name = after.cols[c].name;
    if (name == "WORDCOUNT") at[0] = c;
    if (name == "OBSERVED") at[1] = c;
    if (name == "EXPECTED") at[2] = c;
    if (name == "ZSCORE") at[3] = c;
  }
  ASSERT_EQ(after.rows.size(), static_cast<std::size_t>(kLocations));
  int degenerate = 0, scored = 0, wide = 0;
  for (int i = 1; i <= kLocations; ++i) {
    SCOPED_TRACE("location " + std::to_string(i));
    const test::Row& r = after.rows[static_cast<std::size_t>(i - 1)];
    const ZTest t = z_test(read_field(r.values[at[0]], 10, 5), read_field(r.values[at[1]], 7, 3),
                           read_field(r.values[at[2]], 7, 3));
    const std::string& zscore = r.values[at[3]];
    if (t.outcome == ZTest::Outcome::Score) {
      ++scored;
      EXPECT_EQ(r.deleted, i % 13 == 0);
      const std::optional<std::string> text = field_text(t.z, 5, 2);
      wide += text ? 0 : 1;
      ASSERT_EQ(zscore, text ? *text : "*****");
    } else {
      degenerate += t.outcome == ZTest::Outcome::Degenerate ? 1 : 0;
      ASSERT_TRUE(r.deleted);
      ASSERT_EQ(zscore, " 0.00");
    }
  }
  EXPECT_EQ(wide, 1);
  EXPECT_GT(scored, kLocations / 2);
  EXPECT_EQ(b.console.clears(), degenerate);
  EXPECT_GT(degenerate, 3000);
  EXPECT_TRUE(b.run.out.echo());
}

TEST(ZTestPass, MissingTablesAndFields) {
  struct Case {
    bool temp2;
    bool ti;
    bool tc_field;
    const char* message;
  } cases[] = {
      {false, true, true, "Error DBFNTX/1001  Open error: temp2.dbf"},
      {true, false, true, "Error DBFNTX/1001  Open error: ti.dbf"},
      {true, true, false, "Error BASE/1003  Variable does not exist: TC"},
  };
  for (const Case& c : cases) {
    Bench b;
    test::write_geo(b.dir.path(), {location("A, XX", "4", "4")});
    if (c.temp2) test::write_temp2(b.dir.path(), {link("A, XX", "n1")});
    if (c.ti && c.tc_field) write_patents(b.dir.path(), {"3"});
    if (c.ti && !c.tc_field) test::write_dbf(b / "ti.dbf", {{"PATNR", 'C', 10}, {"NR", 'C', 8}}, {{{"P1", "n1"}}});
    try {
      ztest_pass(b.run, Pass::Fractional);
      ADD_FAILURE() << "no error: " << c.message;
    } catch (const QuitRun& q) {
      EXPECT_EQ(q.error.message(), c.message);
    }
  }
}

TEST(ZTest, Outcomes) {
  struct Case {
    const char* n;  // N(10,5)
    const char* o;  // N(7,3)
    const char* e;
    const char* z;  // stored N(7,3), or "-" when none is stored
    ZTest::Outcome outcome;
  } cases[] = {
      {"  20.00000", "  9.000", "  5.000", "  1.326", ZTest::Outcome::Score},
      {"  20.00000", "  2.000", "  5.000", " -1.248", ZTest::Outcome::Score},
      {"  20.00000", "  0.000", "  5.000", " -2.390", ZTest::Outcome::Score},
      {"   2.00000", "  4.000", "  0.500", "-", ZTest::Outcome::Degenerate},  // p 1.125
      {"   2.00000", "  3.000", "  1.000", "-", ZTest::Outcome::Degenerate},  // p exactly 1
      {"   0.00100", "  0.000", "  0.000", "-", ZTest::Outcome::Degenerate},  // p exactly 0
      {"   0.00000", "  1.000", "  0.000", "-", ZTest::Outcome::NoCount},
      {"  -1.00000", "  1.000", "  0.000", "-", ZTest::Outcome::NoCount},
  };
  for (const Case& c : cases) {
    const ZTest t = z_test(read_field(c.n, 10, 5), read_field(c.o, 7, 3), read_field(c.e, 7, 3));
    EXPECT_EQ(t.outcome, c.outcome) << c.n << " " << c.o << " " << c.e;
    if (t.outcome == ZTest::Outcome::Score) {
      EXPECT_EQ(field_text(t.z, 7, 3).value_or("?"), c.z);
    }
  }
}

}  // namespace
}  // namespace kestrin
