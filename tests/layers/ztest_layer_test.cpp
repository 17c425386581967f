// The z-test layers ztest.txt and iztest.txt.
#include "layers/ztest_layer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "layers/stored_number_text.h"
#include "layers/waypoint.h"
#include "stats/stage_bench.h"

namespace kestrin {
namespace {

using test::Bench;
using test::GeoRow;
using test::read_file;
using test::visible;

// The width 7 and 3 decimals match the N(7,3) fields of the location table, so callers pass texts
// already padded to seven characters.
Numeric stored(const char* text) { return read_field(text, 7, 3); }

// The cases sit on both sides of each limit. A z of 1.960 still has level 0 and 1.961 has level 1;
// 2.576 to 2.577 and 3.290 to 3.291 step up the same way. An expected value under 5 gives
// LimeGreen or OrangeRed with level 0 however large z is, as with z 9.000 and E 4.999, and a z of
// zero is Grey for either E.
TEST(ZTestClass, ColoursAndLevels) {
  struct Case {
    const char* z;
    const char* e;
    const char* colour;
    // The level becomes the number of asterisks in the description, so 2 shows as **.
    int level;
  } cases[] = {
      {"  2.100", "  2.500", "LimeGreen", 0},  {"  2.800", " 10.000", "DarkGreen", 2},
      {" -3.500", "  6.000", "DarkRed", 3},    {" -3.500", "  4.000", "OrangeRed", 0},
      {"  1.960", "  5.000", "LightGreen", 0}, {" -1.960", "  5.000", "Orange", 0},
      {"  1.961", "  5.000", "DarkGreen", 1},  {" -1.961", "  5.000", "DarkRed", 1},
      {"  2.576", "  5.000", "DarkGreen", 1},  {"  2.577", "  5.000", "DarkGreen", 2},
      {"  3.290", "  5.000", "DarkGreen", 2},  {"  3.291", "  5.000", "DarkGreen", 3},
      {" -3.290", "  5.000", "DarkRed", 2},    {" -3.291", "  5.000", "DarkRed", 3},
      {"  0.500", "  5.000", "LightGreen", 0}, {"  0.500", "  4.999", "LimeGreen", 0},
      {"  9.000", "  4.999", "LimeGreen", 0},  {" -0.001", "  5.000", "Orange", 0},
      {" -0.001", "  0.000", "OrangeRed", 0},  {"  0.000", " 10.000", "Grey", 0},
      {"  0.000", "  1.000", "Grey", 0},       {"  0.001", "999.999", "LightGreen", 0},
  };
  for (const Case& c : cases) {
    const ZClass cls = ztest_class(stored(c.z), stored(c.e));
    EXPECT_STREQ(cls.colour, c.colour) << "z " << c.z << " E " << c.e;
    EXPECT_EQ(cls.level, c.level) << "z " << c.z << " E " << c.e;
  }
}

// Every text a location table's N(7,3) field holds in its own form, from
// -99.999 to 999.999: the class and the short texts made from its count of
// thousandths are those made from the value read back.
TEST(ZTestThousandths, EveryStoredTextGivesWhatItsValueGives) {
  // These two expected values lie on either side of the limit of 5 where the colours change, so
  // every z is classed under both rules.
  const Numeric below = stored("  4.999");
  const Numeric tested = stored("  5.000");
  const Numeric one = stored("  1.000");
  std::size_t compared = 0;
  for (std::int64_t x = -99999; x <= 999999; ++x) {
    const std::int64_t m = x < 0 ? -x : x;
    // The sign is written by hand because -5 / 1000 is 0 and would lose it. Adding 1000 and
    // dropping the first digit keeps the leading zeros: for x = -5, 1005 becomes "005" and the
    // text "-0.005".
    std::string text = (x < 0 ? "-" : "") + std::to_string(m / 1000) + "." + std::to_string(1000 + m % 1000).substr(1);
    // The loop's range keeps the text at seven characters or fewer; a longer one would wrap this
    // unsigned subtraction.
    text.insert(0, 7 - text.size(), ' ');
    if (x == 0 && text != "  0.000") FAIL() << text;
    // ASSERT ends the test at the first mismatch, so one wrong rule does not print a million
    // failures.
    ASSERT_EQ(own_form_units(text, 3), std::optional<std::int64_t>(x)) << text;
    const Numeric v = stored(text.c_str());
    // The whole pass shows its observed count with 0 decimals; the other observed and expected
    // texts have 1.
    for (int d : {0, 1}) {
      std::string fast;
      append_str5_thousandths(fast, x, d);
      ASSERT_EQ(fast, ltrim(str(v, 5, d))) << text << " with " << d << " decimals";
    }
    // Each pair holds one expected value in both forms, 4.999 as 4999 thousandths, and the two
    // must be changed together.
    for (const auto& [e, e_units] : {std::pair{below, 4999}, std::pair{tested, 5000}}) {
      const ZClass exact = ztest_class(v, e);
      const ZClass fast = ztest_class_thousandths(x, e_units);
      ASSERT_STREQ(fast.colour, exact.colour) << "z " << text << " E " << e_units;
      ASSERT_EQ(fast.level, exact.level) << "z " << text << " E " << e_units;
    }
    // Here x takes the place of the expected value and z stays at 1.000, which is 1000
    // thousandths.
    ASSERT_STREQ(ztest_class_thousandths(1000, x).colour, ztest_class(one, v).colour) << "E " << text;
    ++compared;
  }
  // 99999 negative values, zero and 999999 positive ones.
  EXPECT_EQ(compared, 1099999u);
}

// Halves round up, so 0.250 shows as 0.3. A text wider than five characters turns into asterisks:
// 999.940 gives 999.9, but 999.950 would round to 1000.0, which has six.
TEST(ZTestDescription, ObservedAndExpectedTexts) {
  const Numeric twelve = read_field("    12", 6, 0);
  struct Case {
    const char* o;
    const char* e;
    int level;
    Pass pass;
    const char* tail;
  } cases[] = {
      {"  7.000", "  2.500", 0, Pass::Fractional, "(7.0/2.5)"},
      {"  7.000", "  3.000", 0, Pass::Whole, "(7/3.0)"},
      {" 22.000", " 10.000", 2, Pass::Fractional, "(22.0/10.0)**"},
      {" 12.345", "  0.375", 3, Pass::Fractional, "(12.3/0.4)***"},
      {"999.940", "  0.250", 1, Pass::Fractional, "(999.9/0.3)*"},
      {"999.950", "  0.350", 0, Pass::Fractional, "(*****/0.4)"},
      {"  0.000", "999.999", 0, Pass::Whole, "(0/*****)"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ztest_description(twelve, whole(25), stored(c.o), stored(c.e), c.level, c.pass),
              std::string("N of patents = 12; top-25% (obs/exp)=") + c.tail)
        << c.o << " " << c.e;
  EXPECT_EQ(ztest_description(twelve, whole(5), stored("  1.000"), stored("  0.600"), 0, Pass::Fractional),
            "N of patents = 12; top-5% (obs/exp)=(1.0/0.6)");
}

// Record order is not sort order: the layers follow the count of the pass,
// largest first, equal counts by record number.
std::vector<GeoRow> four_locations() {
  // Tiny has the largest WORDCOUNT and IWORDC but a PATCOUNT of 0, so it would head both files if
  // it were not left out. Zero has no z-score at all, which must come out as Grey.
  return {
      {{{"LATIT", "40.50000"}, {"LONGIT", "-74.25000"}, {"WORD", "Lakeside, US"}, {"PATCOUNT", "12"},
        {"WORDCOUNT", "3.50000"}, {"OBSERVED", "7.000"}, {"EXPECTED", "2.500"}, {"ZSCORE", "2.100"},
        {"IWORDC", "50"}, {"IOBS", "7.000"}, {"IEXP", "3.000"}, {"IZSCORE", "0.400"}}},
      {{{"LATIT", "51.00000"}, {"LONGIT", "7.00000"}, {"WORD", "Big, DE"}, {"PATCOUNT", "40"},
        {"WORDCOUNT", "40.00000"}, {"OBSERVED", "22.000"}, {"EXPECTED", "10.000"}, {"ZSCORE", "2.800"},
        {"IWORDC", "4"}, {"IOBS", "1.000"}, {"IEXP", "1.000"}, {"IZSCORE", "-3.500"}}},
      // Marked deleted by the z-test pass: written all the same, Grey.
      {{{"LATIT", "48.00000"}, {"LONGIT", "2.00000"}, {"WORD", "Zero, FR"}, {"PATCOUNT", "50"},
        {"WORDCOUNT", "3.50000"}, {"OBSERVED", "0.000"}, {"EXPECTED", "0.875"},
        {"IWORDC", "10"}, {"IOBS", "2.000"}, {"IEXP", "2.500"}},
       true},
      {{{"LATIT", "1.00000"}, {"LONGIT", "2.00000"}, {"WORD", "Tiny, FR"}, {"PATCOUNT", "0"},
        {"WORDCOUNT", "99.00000"}, {"IWORDC", "99"}}},
  };
}

// Lakeside and Zero tie at 3.50000, so record 1 comes before record 3. The number after the colour
// is the natural logarithm of PATCOUNT + 1: ln 41 = 3.71 for Big. Commas inside names become
// semicolons because the comma separates the columns.
TEST(ZTestLayer, FractionalFileOrderedByWordcount) {
  Bench b;
  test::write_geo(b.dir.path(), four_locations());
  b.run.areas.use("geo");
  ztest_layer(b.run, Pass::Fractional);
  EXPECT_EQ(visible(read_file(b / "ztest.txt")),
            visible(header_line() + "\r\n" +
                    "W,51.00000,7.00000,Big; DE,N of patents = 40; top-25% (obs/exp)=(22.0/10.0)**,DarkGreen,3.71,,\r\n"
                    "W,40.50000,-74.25000,Lakeside; US,N of patents = 12; top-25% (obs/exp)=(7.0/2.5),LimeGreen,2.56,,\r\n"
                    "W,48.00000,2.00000,Zero; FR,N of patents = 50; top-25% (obs/exp)=(0.0/0.9),Grey,3.93,,"));
  // The finished file is temp.txt without its leading line break and its closing 0x1A byte.
  EXPECT_EQ(read_file(b / "temp.txt"), "\r\n" + read_file(b / "ztest.txt") + "\x1A");
  EXPECT_TRUE(std::filesystem::exists(b / "wordcount.ntx"));
  EXPECT_EQ(b.run.areas.current(), 1);
  EXPECT_TRUE(b.run.areas.eof());
  EXPECT_FALSE(b.run.out.spooling());
}

// The IWORDC values 50, 10 and 4 reverse the places of Big and Lakeside, while the logarithm still
// comes from PATCOUNT. Big's z of -3.500 earns no asterisks since its expected value is 1.000.
TEST(ZTestLayer, WholeFileOrderedByIwordc) {
  Bench b;
  test::write_geo(b.dir.path(), four_locations());
  b.run.areas.use("geo");
  ztest_layer(b.run, Pass::Whole);
  EXPECT_EQ(visible(read_file(b / "iztest.txt")),
            visible(header_line() + "\r\n" +
                    "W,40.50000,-74.25000,Lakeside; US,N of patents = 12; top-25% (obs/exp)=(7/3.0),LimeGreen,2.56,,\r\n"
                    "W,48.00000,2.00000,Zero; FR,N of patents = 50; top-25% (obs/exp)=(2/2.5),Grey,3.93,,\r\n"
                    "W,51.00000,7.00000,Big; DE,N of patents = 40; top-25% (obs/exp)=(1/1.0),OrangeRed,3.71,,"));
  EXPECT_TRUE(std::filesystem::exists(b / "iwordc.ntx"));
  EXPECT_FALSE(std::filesystem::exists(b / "ztest.txt"));
}

TEST(ZTestLayer, HeaderAloneWhenNoLocationQualifies) {
  Bench b;
  test::write_geo(b.dir.path(), four_locations());
  // One more than the largest PATCOUNT, 50. Tiny's counts of 99 do not let it in, so the limit
  // applies to PATCOUNT and not to the count that sorts the rows.
  b.run.vsize = whole(51);
  b.run.areas.use("geo");
  ztest_layer(b.run, Pass::Fractional);
  // No line break follows the header, as a break is written between lines and not after the last.
  EXPECT_EQ(read_file(b / "ztest.txt"), header_line());
}

TEST(ZTestLayer, PercentileLevelShownAsTyped) {
  Bench b;
  test::write_geo(b.dir.path(), {four_locations()[0]});
  // The layer takes the percentage in the description from the run, so it must be set before the
  // call.
  b.run.vperc = whole(10);
  b.run.areas.use("geo");
  ztest_layer(b.run, Pass::Fractional);
  EXPECT_EQ(read_file(b / "ztest.txt"),
            header_line() + "\r\n" +
                "W,40.50000,-74.25000,Lakeside; US,N of patents = 12; top-10% (obs/exp)=(7.0/2.5),LimeGreen,2.56,,");
}

}  // namespace
}  // namespace kestrin
