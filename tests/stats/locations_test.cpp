// The location table geo.dbf built from geo2.txt, and its by-products
// geo2.dbf and temp.dbf.
#include "stats/locations.h"

#include <gtest/gtest.h>

#include "stats/stage_bench.h"

namespace kestrin {
namespace {

using test::Bench;
using test::columns;
using test::read_dbf;
using test::visible;

void build(Bench& b) {
  build_locations_first_half(b.run);
  build_locations_second_half(b.run);
}

// One line per case of the build: the header line, located and unlocated
// places, an empty line, the Israel rewrites, names like the header, an
// unquoted name with a comma, extra columns, and lines ending in CR CR LF.
const std::string kGeocoderLines =
    "latitude,longitude,name\r\n"
    "52.3702157,4.8951679,\"Amsterdam, NL\"\r\n"
    "0,0,\"Nowhere, XX\"\r\n"
    "32.794,34.989,\"Haifa, Israel\"\r\n"
    "\r\n"
    "32.0853,34.7818,\"Tel Aviv, Israel, Asia\"\r\n"
    "0,10,\"Gulf, GQ\"\r\n"
    "50.4669,4.8675,\"Namur, BE\"\r\n"
    "1,1,\"names, XX\"\r\n"
    "37.7749295,-122.4194155,\"San Francisco, CA, US\"\r\n"
    "45,7,\"ISRAEL TOWN, ISRAEL\"\r\n"
    "52.37,4.89,Amsterdam, 7\r\n"
    "10,20,\", Israel\"\r\n"
    "1.5,2.5,\"Extra, US\",3.25,4,5\r\n"
    "51.45,7.01,\"Essen, DE\"\r\r\n"
    "50.73,7.09,Bonn\r\r\n"
    "48.1,11.5,\"Name, DE\"";

TEST(LocationBuild, CleansLoadsAndRewritesNames) {
  Bench b;
  test::write_file(b / "geo2.txt", kGeocoderLines);
  build(b);

  // Removed: the header line, Nowhere (0 and 0), the empty line and "names".
  // Coordinates: only the first ten characters of a column are read, then
  // rounded to 5 decimals: 37.7749295 -> 37.77493, -122.4194155 -> -122.41941.
  EXPECT_EQ(visible(columns(b / "geo.dbf", {"LATIT", "LONGIT", "WORD", "WORDCOUNT", "PATCOUNT", "PERCENTILE"})),
            visible(" |  52.37022|   4.89517|Amsterdam, NL|   0.00000|     0|  0.000\n"
                    " |  32.79400|  34.98900|Haifa, IL|   0.00000|     0|  0.000\n"
                    " |  32.08530|  34.78180|Tel Aviv, IL|   0.00000|     0|  0.000\n"
                    " |   0.00000|  10.00000|Gulf, GQ|   0.00000|     0|  0.000\n"
                    " |  50.46690|   4.86750|Namur, BE|   0.00000|     0|  0.000\n"
                    " |  37.77493|-122.41941|San Francisco, CA, US|   0.00000|     0|  0.000\n"
                    " |  45.00000|   7.00000|ISRAEL TOWN, ISRAEL|   0.00000|     0|  0.000\n"
                    " |  52.37000|   4.89000|Amsterdam|   7.00000|     0|  0.000\n"
                    " |  10.00000|  20.00000|, IL|   0.00000|     0|  0.000\n"
                    " |   1.50000|   2.50000|Extra, US|   3.25000|     4|  5.000\n"
                    " |  51.45000|   7.01000|Essen, DE|   0.00000|     0|  0.000\n"
                    " |  50.73000|   7.09000|Bonn\r|   0.00000|     0|  0.000\n"
                    " |  48.10000|  11.50000|Name, DE|   0.00000|     0|  0.000\n"));
  // The fields no line reaches hold the stored 0, not blanks.
  const std::string zeros = " |     0.000|  0.000|  0.000|  0.000|      0|  0.000|     0.000|  0.000|  0.000|  0.000\n";
  std::string all_zeros;
  for (int i = 0; i < 13; ++i) all_zeros += zeros;
  EXPECT_EQ(columns(b / "geo.dbf", {"TC", "OBSERVED", "EXPECTED", "ZSCORE", "IWORDC", "IPERC", "ITC", "IOBS",
                                    "IEXP", "IZSCORE"}),
            all_zeros);

  // geo2.dbf keeps every line, header and unlocated ones included.
  EXPECT_EQ(visible(columns(b / "geo2.dbf", {"LATIT", "LONGIT", "WORD"})),
            visible(" |   0.00000|   0.00000|name\n"
                    " |  52.37022|   4.89517|Amsterdam, NL\n"
                    " |   0.00000|   0.00000|Nowhere, XX\n"
                    " |  32.79400|  34.98900|Haifa, Israel\n"
                    " |   0.00000|   0.00000|\n"
                    " |  32.08530|  34.78180|Tel Aviv, Israel, Asia\n"
                    " |   0.00000|  10.00000|Gulf, GQ\n"
                    " |  50.46690|   4.86750|Namur, BE\n"
                    " |   1.00000|   1.00000|names, XX\n"
                    " |  37.77493|-122.41941|San Francisco, CA, US\n"
                    " |  45.00000|   7.00000|ISRAEL TOWN, ISRAEL\n"
                    " |  52.37000|   4.89000|Amsterdam\n"
                    " |  10.00000|  20.00000|, Israel\n"
                    " |   1.50000|   2.50000|Extra, US\n"
                    " |  51.45000|   7.01000|Essen, DE\n"
                    " |  50.73000|   7.09000|Bonn\r\n"
                    " |  48.10000|  11.50000|Name, DE\n"));
}

// Many copies of the lines, over several pieces of the bulk scans: each
// copy gives the records and counts that one copy alone gives, in order.
TEST(LocationBuild, ManyCopiesGiveTheRecordsOfOneCopyEach) {
  const std::vector<std::string> fields = {"LATIT", "LONGIT", "WORD", "WORDCOUNT", "PATCOUNT", "PERCENTILE"};
  Bench one;
  test::write_file(one / "geo2.txt", kGeocoderLines + "\r\n");
  build(one);
  const std::string records = columns(one / "geo.dbf", fields);
  constexpr int kCopies = 1500;  // 25,500 lines
  std::string lines;
  std::string expected;
  for (int i = 0; i < kCopies; ++i) {
    lines += kGeocoderLines + "\r\n";
    expected += records;
  }
  Bench many;
  test::write_file(many / "geo2.txt", lines);
  build(many);
  EXPECT_EQ(visible(columns(many / "geo.dbf", fields)), visible(expected));
  const RunSummary& a = one.run.summary;
  const RunSummary& b = many.run.summary;
  EXPECT_EQ(a.geo_header_lines, 2u);  // the header line and "names"
  EXPECT_EQ(b.geo_header_lines, kCopies * a.geo_header_lines);
  EXPECT_EQ(b.geo_without_coordinates, kCopies * a.geo_without_coordinates);
  ASSERT_TRUE(a.locations && b.locations && a.geo_lines && b.geo_lines);
  EXPECT_EQ(*b.locations, kCopies * *a.locations);
  EXPECT_EQ(*b.geo_lines, kCopies * *a.geo_lines);
}

TEST(LocationBuild, TablesHaveTheirFields) {
  Bench b;
  test::write_file(b / "geo2.txt", kGeocoderLines);
  build(b);
  // temp.dbf holds the sixteen records as written: lower-case names, blank
  // FIELD_DEC where a field has no decimals.
  EXPECT_EQ(test::dump_dbf(b / "temp.dbf"),
            " latit     |n| 10|  5\n"
            " longit    |n| 10|  5\n"
            " word      |c| 80|   \n"
            " wordcount |n| 10|  5\n"
            " patcount  |n|  6|   \n"
            " percentile|n|  7|  3\n"
            " tc        |n| 10|  3\n"
            " observed  |n|  7|  3\n"
            " expected  |n|  7|  3\n"
            " zscore    |n|  7|  3\n"
            " iwordc    |n|  7|   \n"
            " iperc     |n|  7|  3\n"
            " itc       |n| 10|  3\n"
            " iobs      |n|  7|  3\n"
            " iexp      |n|  7|  3\n"
            " izscore   |n|  7|  3\n");
  auto describe = [](const std::filesystem::path& p) {
    std::string s;
    for (const test::Col& c : read_dbf(p).cols)
      s += c.name + " " + c.type + std::to_string(c.width) + "." + std::to_string(c.decimals) + "\n";
    return s;
  };
  EXPECT_EQ(describe(b / "geo2.dbf"), "LATIT N10.5\nLONGIT N10.5\nWORD C80.0\n");
  EXPECT_EQ(describe(b / "geo.dbf"),
            "LATIT N10.5\nLONGIT N10.5\nWORD C80.0\nWORDCOUNT N10.5\nPATCOUNT N6.0\nPERCENTILE N7.3\n"
            "TC N10.3\nOBSERVED N7.3\nEXPECTED N7.3\nZSCORE N7.3\nIWORDC N7.0\nIPERC N7.3\nITC N10.3\n"
            "IOBS N7.3\nIEXP N7.3\nIZSCORE N7.3\n");
}

TEST(LocationBuild, StateBetweenAndAfterTheHalves) {
  Bench b;
  test::write_file(b / "geo2.txt", kGeocoderLines);
  test::write_dbf(b / "coocc.dbf", {{"V1", 'N', 6}}, {{{"0"}}});
  ASSERT_TRUE(b.run.areas.use("coocc"));
  b.run.areas.select(2);
  build_locations_first_half(b.run);
  // Between the halves: the empty location table current in area 1.
  EXPECT_EQ(b.run.areas.current(), 1);
  ASSERT_NE(b.run.areas.table(1), nullptr);
  EXPECT_EQ(b.run.areas.table(1)->alias(), "GEO");
  EXPECT_EQ(b.run.areas.reccount(), 0u);
  EXPECT_EQ(b.run.areas.table(2), nullptr);

  build_locations_second_half(b.run);
  EXPECT_EQ(b.run.areas.current(), 1);
  EXPECT_EQ(b.run.areas.recno(), 1u);
  EXPECT_FALSE(b.run.areas.eof());
  EXPECT_EQ(b.run.areas.reccount(), 13u);
  EXPECT_EQ(b.run.areas.table(1)->order(), nullptr);
  EXPECT_EQ(b.run.areas.table(1)->filter_text(), "");
  EXPECT_EQ(b.run.areas.table(2), nullptr);
  EXPECT_EQ(b.run.areas.table(3), nullptr);
  EXPECT_TRUE(b.choices.asked().empty());
}

TEST(LocationBuild, EmptyGeocoderFileGivesEmptyTables) {
  Bench b;
  test::write_file(b / "geo2.txt", "");
  build(b);
  EXPECT_EQ(read_dbf(b / "geo2.dbf").rows.size(), 0u);
  EXPECT_EQ(read_dbf(b / "geo.dbf").rows.size(), 0u);
  EXPECT_TRUE(b.run.areas.eof());
  EXPECT_TRUE(b.choices.asked().empty());
}

TEST(LocationBuild, MissingGeocoderFileIsTheOpenErrorOfTheAppend) {
  Bench quitting;
  try {
    build_locations_first_half(quitting.run);
    ADD_FAILURE() << "no error reported";
  } catch (const QuitRun& q) {
    EXPECT_EQ(q.error.message(), "Error DELIM/1001  Open error: geo2.txt");
    EXPECT_EQ(q.error.os_line(), "(DOS Error 2)");
  }
  // geo2.dbf was created before the append failed.
  EXPECT_TRUE(std::filesystem::exists(quitting / "geo2.dbf"));
  EXPECT_FALSE(std::filesystem::exists(quitting / "geo.dbf"));

  // "Default" appends nothing, in both halves.
  Bench going_on({Choice::Default, Choice::Default});
  build(going_on);
  ASSERT_EQ(going_on.choices.asked().size(), 2u);
  EXPECT_EQ(going_on.choices.asked()[1].message(), "Error DELIM/1001  Open error: geo2.txt");
  EXPECT_EQ(read_dbf(going_on / "geo.dbf").rows.size(), 0u);
  EXPECT_TRUE(going_on.run.areas.eof());
}

}  // namespace
}  // namespace kestrin
