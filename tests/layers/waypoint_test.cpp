// The waypoint line and the field texts every layer file shares, and the
// way a layer file is written through the spool.
#include "layers/waypoint.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "stats/stage_bench.h"

namespace kestrin {
namespace {

using test::Bench;
using test::read_file;
using test::visible;

// Fills a name with blanks to the 80 characters of its field. A longer text would be cut, as
// resize works both ways.
std::string padded(std::string s, std::size_t width = 80) {
  s.resize(width, ' ');
  return s;
}

// Builds a waypoint from field texts, read as N(10,5) for the coordinates and N(6,0) for the
// count, so callers pass them at full width with leading blanks.
Waypoint at(const char* latit, const char* longit, std::string word, const char* patcount) {
  return Waypoint{read_field(latit, 10, 5), read_field(longit, 10, 5), padded(std::move(word)),
                  read_field(patcount, 6, 0)};
}

TEST(WaypointLine, HeaderNamesTheNineColumns) {
  EXPECT_EQ(header_line(), "type,latitude,longitude,name,desc,color,n,width,end_track");
}

// The comma in the name becomes a semicolon, since a comma would start a new column. The n column
// is ln(12 + 1) = 2.56.
TEST(WaypointLine, LakesideExample) {
  EXPECT_EQ(waypoint_line(at("  40.50000", " -74.25000", "Lakeside, US", "    12"), "D", "C"),
            "W,40.50000,-74.25000,Lakeside; US,D,C,2.56,,");
}

// A name of blanks only is trimmed to nothing, but its column stays, so the later columns do not
// move.
TEST(WaypointLine, EmptyNameLeavesTwoCommasInARow) {
  EXPECT_EQ(waypoint_line(at("   1.00000", "   2.00000", "", "     1"), "D", "C"), "W,1.00000,2.00000,,D,C,0.69,,");
}

// Leading blanks go, all five decimals stay, and a value between -1 and 1 keeps the 0 before its
// point.
TEST(WaypointLine, CoordinateTexts) {
  struct Case {
    const char* stored;
    const char* text;
  } cases[] = {
      {"  32.79400", "32.79400"},   {"  -0.12750", "-0.12750"}, {"   0.00000", "0.00000"},
      {"-179.50000", "-179.50000"}, {"-122.12346", "-122.12346"}, {"  40.12346", "40.12346"},
  };
  for (const Case& c : cases) EXPECT_EQ(coordinate_text(read_field(c.stored, 10, 5)), c.text) << c.stored;
}

TEST(WaypointLine, NameTexts) {
  const std::string eighty = "Abcdefghij, Klmnopqrst Uvwxyz Abcdefghij Klmnopqrst Uvwxyz Abcdefghij Klmnop, XY";
  // This name must fill the field exactly, so that the case has no trailing blanks to trim.
  ASSERT_EQ(eighty.size(), 80u);
  struct Case {
    std::string word;
    std::string text;
  } cases[] = {
      {"Lakeside, US", "Lakeside; US"},
      {"Saint-Denis, La Plaine, 93, FR", "Saint-Denis; La Plaine; 93; FR"},
      {"   Brook, CA", "Brook; CA"},
      {"\t Tab, DE", "Tab; DE"},
      {"", ""},
      {"\"Quoted\" O'Hare, US", "\"Quoted\" O'Hare; US"},
      {eighty, "Abcdefghij; Klmnopqrst Uvwxyz Abcdefghij Klmnopqrst Uvwxyz Abcdefghij Klmnop; XY"},
      {"Essen, DE\r", "Essen; DE\r"},  // a CR kept at the end of a name is no blank
  };
  // Blanks and tabs before the name and the padding after it are removed, every comma is replaced,
  // and quotes pass through unchanged.
  for (const Case& c : cases) EXPECT_EQ(name_text(padded(c.word)), c.text) << visible(c.word);
}

// The size is the natural logarithm of the count plus one, to two decimals. The one added gives 0
// a size of 0.00, and 999999 gives ln 1000000 = 13.82.
TEST(WaypointLine, SizeAndCountTexts) {
  struct Case {
    const char* patcount;
    const char* size;
    const char* count;
  } cases[] = {
      {"     0", "0.00", "0"},   {"     1", "0.69", "1"},   {"     2", "1.10", "2"},
      {"     3", "1.39", "3"},   {"    10", "2.40", "10"}, {"    12", "2.56", "12"},
      {"    40", "3.71", "40"},  {"    99", "4.61", "99"}, {"999999", "13.82", "999999"},
  };
  for (const Case& c : cases) {
    const Numeric p = read_field(c.patcount, 6, 0);
    EXPECT_EQ(size_text(p), c.size) << c.patcount;
    EXPECT_EQ(count_text(p), c.count) << c.patcount;
  }
}

// The spool puts a line break before each line and the 1A byte at the end. The layer file is the
// spool without its first break and without that byte.
TEST(LayerFile, HeaderThenLinesWithoutFinalBreak) {
  Bench b;
  test::write_file(b / "out.txt", "old contents that must go");
  write_layer_file(b.run, "out.txt", [&] {
    b.run.out.line("W,first");
    b.run.out.line("W,second");
  });
  EXPECT_EQ(visible(read_file(b / "out.txt")),
            visible(header_line() + "\r\nW,first\r\nW,second"));
  EXPECT_EQ(visible(read_file(b / "temp.txt")), visible("\r\n" + header_line() + "\r\nW,first\r\nW,second\x1A"));
  EXPECT_FALSE(b.run.out.spooling());
  EXPECT_FALSE(b.run.out.spool_open());
}

// The stale temp.txt must be replaced even when the callback writes no line.
TEST(LayerFile, HeaderAloneWhenNothingQualifies) {
  Bench b;
  test::write_file(b / "temp.txt", "stale spool");
  write_layer_file(b.run, "out.txt", [] {});
  EXPECT_EQ(visible(read_file(b / "out.txt")), visible(header_line()));
  EXPECT_EQ(visible(read_file(b / "temp.txt")), visible("\r\n" + header_line() + "\x1A"));
}

TEST(LayerFile, LinesReachTheScreenOnlyWithEcho) {
  Bench b;
  b.run.out.set_echo(false);
  write_layer_file(b.run, "quiet.txt", [&] { b.run.out.line("W,quiet"); });
  EXPECT_TRUE(b.console.echoed().empty());
  b.run.out.set_echo(true);
  write_layer_file(b.run, "loud.txt", [&] { b.run.out.line("W,loud"); });
  // The header is echoed like any other line, and nothing of the quiet file shows up.
  EXPECT_EQ(b.console.echoed(), (std::vector<std::string>{header_line(), "W,loud"}));
}

// Lines of many records, laid out in batches on the cores: every line of
// the records given, in their order (a shuffled one here), records without
// a line passed over, as one loop over them would emit them.
TEST(LayerFile, RecordLinesComeInTheOrderGivenAcrossBatches) {
  Bench b;
  constexpr std::uint32_t kRecords = 40000;  // more than two batches
  std::vector<test::GeoRow> rows(kRecords);
  // The name carries the record number, so the callback below can tell from the text alone which
  // record it has.
  for (std::uint32_t i = 0; i < kRecords; ++i) rows[i].values = {{"WORD", "w" + std::to_string(i + 1)}};
  test::write_geo(b.dir.path(), rows);
  b.run.areas.select(1);
  ASSERT_TRUE(b.run.areas.use("geo"));
  Table& geo = *b.run.areas.table(1);
  const FieldRef word = geo.field_ref("WORD", "FIELDGET");
  std::vector<std::uint32_t> records(kRecords);
  for (std::uint32_t i = 0; i < kRecords; ++i) records[i] = i + 1;
  std::mt19937 random(4);
  std::shuffle(records.begin(), records.end(), random);
  std::string expected = header_line();
  std::uint64_t lines = 0;
  for (const std::uint32_t r : records) {
    // Every seventh record has no line, which leaves 40000 - 5714 = 34,286 lines.
    if (r % 7 == 0) continue;
    expected += "\r\n" + trim(geo.record(r).text(word));
    ++lines;
  }
  std::uint64_t emitted = 0;
  write_layer_file(b.run, "out.txt", [&] {
    // The callback appends its text to the line and returns true, or returns false for a record
    // without a line. It only reads what it captures, as batches are laid out on several cores.
    emitted = emit_record_lines(b.run, geo, records, [&](const Record& here, std::string& line) {
      const std::string_view w = trim_view(here.text(word));
      // Drops the leading w before the number is read: w14 gives 14, a multiple of 7, and so no
      // line.
      if (std::stoul(std::string(w.substr(1))) % 7 == 0) return false;
      line += w;
      return true;
    });
  });
  // The count returned covers the lines written, not the records passed in.
  EXPECT_EQ(emitted, lines);
  EXPECT_TRUE(read_file(b / "out.txt") == expected);
}

}  // namespace
}  // namespace kestrin
