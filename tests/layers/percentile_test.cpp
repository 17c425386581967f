// The percentile layers patents.txt and ipatents.txt.
#include "layers/percentile.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

#include "layers/stored_number_text.h"
#include "layers/waypoint.h"
#include "stats/stage_bench.h"

namespace kestrin {
namespace {

using test::Bench;
using test::GeoRow;
using test::read_file;
using test::visible;

TEST(PercentileClass, BoundsOnTheStoredValue) {
  struct Case {
    const char* stored;  // N(7,3) field text
    const char* colour;
    const char* label;
  } cases[] = {
      {"100.000", "red", " top-1%"},       {" 99.000", "red", " top-1%"},
      {" 98.999", "fuchsia", " top-5%"},   {" 95.000", "fuchsia", " top-5%"},
      {" 94.999", "pink", " top-10%"},     {" 90.000", "pink", " top-10%"},
      {" 89.999", "orange", " top-25%"},   {" 75.000", "orange", " top-25%"},
      {" 74.999", "cyan", " top-50%"},     {" 50.000", "cyan", " top-50%"},
      {" 49.999", "blue", " bottom-50%"},  {"  0.000", "blue", " bottom-50%"},
  };
  for (const Case& c : cases) {
    const PercentileClass cls = percentile_class(read_field(c.stored, 7, 3));
    EXPECT_STREQ(cls.colour, c.colour) << c.stored;
    EXPECT_STREQ(cls.label, c.label) << c.stored;
  }
}

// Own-form texts of fields of several shapes: every text of the ranks'
// N(7,3) and of two narrow shapes, and of wide shapes those within 2,000
// units of each bound. The class from its units is the class of the value
// read back.
TEST(PercentileClass, FromUnitsOfStoredTextsAsFromTheirValues) {
  struct Shape {
    int width;
    int decimals;
    bool every;  // every text of the width, else those near the bounds
  } shapes[] = {{7, 3, true}, {3, 0, true}, {6, 2, true}, {12, 9, false}, {16, 9, false}, {10, 5, false}};
  std::size_t compared = 0;
  const auto compare = [&compared](int width, int decimals, std::int64_t scale, std::int64_t x) {
    const std::int64_t m = x < 0 ? -x : x;
    std::string text = (x < 0 ? "-" : "") + std::to_string(m / scale);
    if (decimals > 0) text += "." + std::to_string(scale + m % scale).substr(1);
    if (static_cast<int>(text.size()) > width) return;
    text.insert(0, static_cast<std::size_t>(width) - text.size(), ' ');
    ASSERT_EQ(own_form_units(text, decimals), std::optional<std::int64_t>(x)) << text;
    const PercentileClass exact = percentile_class(read_field(text, width, decimals));
    const PercentileClass fast = percentile_class_units(x, decimals);
    ASSERT_STREQ(fast.colour, exact.colour) << text;
    ASSERT_STREQ(fast.label, exact.label) << text;
    ++compared;
  };
  for (const Shape& s : shapes) {
    std::int64_t scale = 1;
    for (int i = 0; i < s.decimals; ++i) scale *= 10;
    if (s.every) {
      // The digits a text of the width holds, a "-" taking one of them.
      const int digits = s.width - (s.decimals > 0 ? 1 : 0);
      std::int64_t most = 1;
      for (int i = 0; i < digits; ++i) most *= 10;
      for (std::int64_t x = -(most / 10 - 1); x < most; ++x) compare(s.width, s.decimals, scale, x);
    } else {
      for (const std::int64_t bound : {0, 50, 75, 90, 95, 99, 100})
        for (std::int64_t x = bound * scale - 2000; x <= bound * scale + 2000; ++x)
          compare(s.width, s.decimals, scale, x);
    }
  }
  EXPECT_GT(compared, 1100000u);
}

// Three locations in record order; the third is below the minimum size 1.
std::vector<GeoRow> three_locations() {
  return {
      {{{"LATIT", "40.50000"}, {"LONGIT", "-74.25000"}, {"WORD", "Lakeside, US"}, {"PATCOUNT", "12"},
        {"PERCENTILE", "96.000"}, {"IPERC", "40.000"}}},
      {{{"LATIT", "-0.12750"}, {"LONGIT", "10.00000"}, {"WORD", "  Brook, CA"}, {"PATCOUNT", "3"},
        {"PERCENTILE", "0.000"}, {"IPERC", "99.000"}}},
      {{{"LATIT", "1.00000"}, {"LONGIT", "2.00000"}, {"WORD", "Tiny, FR"}, {"PATCOUNT", "0"}}},
  };
}

TEST(PercentileLayers, LinesInRecordOrderColouredByEachRank) {
  Bench b;
  test::write_geo(b.dir.path(), three_locations());
  b.run.areas.use("geo");
  percentile_layers(b.run);

  // Brook keeps the blanks before its name in the description only.
  EXPECT_EQ(visible(read_file(b / "patents.txt")),
            visible(header_line() + "\r\n" +
                    "W,40.50000,-74.25000,Lakeside; US,N = 12;Lakeside; US top-5%,fuchsia,2.56,,\r\n" +
                    "W,-0.12750,10.00000,Brook; CA,N = 3;  Brook; CA bottom-50%,blue,1.39,,"));
  EXPECT_EQ(visible(read_file(b / "ipatents.txt")),
            visible(header_line() + "\r\n" +
                    "W,40.50000,-74.25000,Lakeside; US,N = 12;Lakeside; US bottom-50%,blue,2.56,,\r\n" +
                    "W,-0.12750,10.00000,Brook; CA,N = 3;  Brook; CA top-1%,red,1.39,,"));
  // temp.txt keeps the spool of the second file.
  EXPECT_EQ(read_file(b / "temp.txt"), "\r\n" + read_file(b / "ipatents.txt") + "\x1A");

  // Left for the driver: the table current with the filter, at its end.
  EXPECT_EQ(b.run.areas.current(), 1);
  EXPECT_TRUE(b.run.areas.eof());
  b.run.areas.go_top();
  EXPECT_EQ(b.run.areas.recno(), 1u);
  b.run.areas.skip();
  b.run.areas.skip();
  EXPECT_TRUE(b.run.areas.eof()) << "Tiny, FR is filtered out";
  EXPECT_FALSE(b.run.out.spooling());
  EXPECT_FALSE(b.run.out.spool_open());
}

TEST(PercentileLayers, MinimumSizeZeroWritesEveryLocation) {
  Bench b;
  test::write_geo(b.dir.path(), three_locations());
  b.run.vsize = whole(0);
  b.run.areas.use("geo");
  percentile_layers(b.run);
  const std::string text = read_file(b / "patents.txt");
  const std::string last = "W,1.00000,2.00000,Tiny; FR,N = 0;Tiny; FR bottom-50%,blue,0.00,,";
  ASSERT_GE(text.size(), last.size());
  EXPECT_EQ(text.substr(text.size() - last.size()), last);
}

TEST(PercentileLayers, HeaderAloneWhenNoLocationQualifies) {
  Bench b;
  test::write_geo(b.dir.path(), three_locations());
  b.run.vsize = whole(13);
  b.run.areas.use("geo");
  percentile_layers(b.run);
  EXPECT_EQ(read_file(b / "patents.txt"), header_line());
  EXPECT_EQ(read_file(b / "ipatents.txt"), header_line());
}

TEST(PercentileLayers, EchoedToTheScreenWhenEchoIsOn) {
  Bench b;
  test::write_geo(b.dir.path(), three_locations());
  b.run.areas.use("geo");
  percentile_layers(b.run);
  ASSERT_EQ(b.console.echoed().size(), 6u);
  EXPECT_EQ(b.console.echoed()[3], header_line());
}

}  // namespace
}  // namespace kestrin
