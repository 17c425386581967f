// The location statistics and layer stages run in the driver's order on one
// folder, from geo2.txt and the input tables to every table and layer file
// they leave behind.
#include <gtest/gtest.h>

#include <sstream>

#include "layers/waypoint.h"
#include "run/stages.h"
#include "stats/stage_bench.h"

namespace kestrin {
namespace {

using test::Bench;
using test::columns;
using test::Link;
using test::read_file;
using test::visible;

const std::string kGeocoderLines =
    "latitude,longitude,name\r\n"
    "40.5,-74.25,\"Lakeside, US\"\r\n"
    "52.3702157,4.8951679,\"Amsterdam, NL\"\r\n"
    "0,0,\"Nowhere, XX\"\r\n"
    "32.794,34.989,\"Haifa, Israel\"\r\n"
    "48.8566,2.3522,\"Paris, FR\"\r\n"
    "48.85,2.35,\"Paris, FRANCE\"\r\n"
    "53.55,9.99,\"Tinytown, DE\"\r\n"
    "51.5,-0.12,\"Ghost, GB\"\r\n";

void write_inputs(Bench& b) {
  test::write_file(b / "geo2.txt", kGeocoderLines);
  // Paris, FRANCE stands before Paris, FR; Ghost, GB is missing.
  test::write_words(b.dir.path(), {{"Paris, FRANCE", "2.5", "3", "3"},
                                   {"Lakeside, US", "20", "12", "14"},
                                   {"Haifa, IL", "4.25", "5", "9"},
                                   {"Nowhere, XX", "1", "1", "1"},
                                   {"Amsterdam, NL", "2", "2", "30"},
                                   {"Tinytown, DE", "1", "4", "4"},
                                   {"Paris, FR", "8.75", "9", "9"}});
  // Eight patents; at VPERC 25 the top two (n1 TC 30, n2 TC 25) are marked.
  const std::vector<std::string> tcs = {"30", "25", "10", "8", "5", "3", "1", "0"};
  std::vector<test::Row> patents;
  for (std::size_t i = 0; i < tcs.size(); ++i)
    patents.push_back({{"P" + std::to_string(i + 1), "n" + std::to_string(i + 1), tcs[i]}});
  test::write_dbf(b / "ti.dbf", {{"PATNR", 'C', 10}, {"NR", 'C', 8}, {"TC", 'N', 6}}, patents);

  std::vector<Link> links;
  auto add = [&links](const std::string& city, const std::string& nr, int times = 1) {
    for (int i = 0; i < times; ++i) links.push_back({"P", city, "", "", nr});
  };
  add("Lakeside, US", "n1", 3);
  add("Paris, FR", "n2");
  add("Tinytown, DE", "n1", 2);
  add("Lakeside, US", "n2", 6);
  add("Haifa, IL", "n1");
  add("Amsterdam, NL", "n3");
  add("Lakeside, US", "n3");
  add("Nowhere, XX", "n1");  // its location was removed: nobody collects it
  add("Paris, FRANCE", "n4");
  add("Haifa, IL", "n6");
  add("Lakeside, US", "n1", 3);
  add("Paris, FR", "n1");
  add("Tinytown, DE", "n2", 2);
  add("Amsterdam, NL", "n5");
  add("Haifa, IL", "n7");
  add("Lakeside, US", "n4");
  add("Paris, FR", "n8");
  test::write_temp2(b.dir.path(), links);
}

void run_in_order(Run& run) {
  build_locations_first_half(run);
  build_locations_second_half(run);
  counts_and_ranks(run);
  percentile_layers(run);
  run.areas.close_all();
  run.areas.select(1);
  ztest_pass(run, Pass::Fractional);
  ztest_layer(run, Pass::Fractional);
  run.areas.close_all();
  ztest_pass(run, Pass::Whole);
  ztest_layer(run, Pass::Whole);
  run.areas.close_all();
}

std::string lines(const std::vector<std::string>& ls) {
  std::string s = header_line();
  for (const auto& l : ls) s += "\r\n" + l;
  return s;
}

std::vector<std::string> split_crlf(const std::string& text) {
  std::vector<std::string> out;
  std::size_t at = 0;
  for (std::size_t end; (end = text.find("\r\n", at)) != std::string::npos; at = end + 2)
    out.push_back(text.substr(at, end - at));
  out.push_back(text.substr(at));
  return out;
}

std::string recnos(const std::string& walk) {
  std::istringstream in(walk);
  std::string out;
  for (std::string line; std::getline(in, line);) out += line.substr(0, line.find('\t')) + " ";
  return out;
}

// Derivations (VSIZE 1, VPERC 25):
// - Six locations have PATCOUNT >= 1; Ghost, GB (not in words.dbf) has 0.
//   WORDCOUNT in ascending order: Tinytown 1, Amsterdam 2, Paris, FRANCE 2.5,
//   Haifa 4.25, Paris, FR 8.75, Lakeside 20, so PERCENTILE is k * 100 / 6:
//   0, 16.667, 33.333, 50.000, 66.667, 83.333. IWORDC 3, 4, 9, 9, 14, 30:
//   the two 9s (Haifa, Paris, FR) both have two smaller: 33.333.
// - Lakeside: 14 links, 6 to n1 and 6 to n2 (marked), one each to n3 and n4:
//   TC 6*30 + 6*25 + 10 + 8 = 348, O 12, E 20 * 25 / 100 = 5; p1 0.6, p2
//   0.25, p 0.425, z = 0.35 / SQRT(0.425 * 0.575 * 0.1) = 2.23893 -> 2.239:
//   DarkGreen at level 1 (above 1.96, not above 2.576). Whole pass: n 14,
//   E 3.5: z 3.231, but E < 5: LimeGreen without a mark.
// - Haifa: E = 4.25 * 25 / 100 = 1.0625 stored 1.063, shown as 1.1.
// - Paris, FR collects only its own three links (n2, n1, n8): TC 55, O 2;
//   E 8.75 / 4 = 2.1875 stored 2.188.
// - Tinytown: n 1, 4 marked links, E 0.25: p = (4 + 0.25) / 2 > 1:
//   degenerate in the first pass (marked, ZSCORE 0, echo on, screen
//   cleared); in the second n 4, E 1, p 0.625: z 2.191.
// - Amsterdam, second pass: n 30, O 0, E 7.5: z -2.928: DarkRed, level 2.
const std::string kGeo =
    " |  40.50000| -74.25000|Lakeside, US|  20.00000|    12| 83.333|   348.000| 12.000|  5.000|  2.239|"
    "     14| 66.667|   348.000| 12.000|  3.500|  3.231\n"
    " |  52.37022|   4.89517|Amsterdam, NL|   2.00000|     2| 16.667|    15.000|  0.000|  0.500| -0.756|"
    "     30| 83.333|    15.000|  0.000|  7.500| -2.928\n"
    " |  32.79400|  34.98900|Haifa, IL|   4.25000|     5| 50.000|    34.000|  1.000|  1.063| -0.050|"
    "      9| 33.333|    34.000|  1.000|  2.250| -0.766\n"
    " |  48.85660|   2.35220|Paris, FR|   8.75000|     9| 66.667|    55.000|  2.000|  2.188| -0.105|"
    "      9| 33.333|    55.000|  2.000|  2.250| -0.139\n"
    " |  48.85000|   2.35000|Paris, FRANCE|   2.50000|     3| 33.333|     8.000|  0.000|  0.625| -0.845|"
    "      3|  0.000|     8.000|  0.000|  0.750| -0.926\n"
    "*|  53.55000|   9.99000|Tinytown, DE|   1.00000|     4|  0.000|   110.000|  4.000|  0.250|  0.000|"
    "      4| 16.667|   110.000|  4.000|  1.000|  2.191\n"
    "*|  51.50000|  -0.12000|Ghost, GB|   0.00000|     0|  0.000|     0.000|  0.000|  0.000|  0.000|"
    "      0|  0.000|     0.000|  0.000|  0.000|  0.000\n";

const std::vector<std::string> kZtest = {
    "W,40.50000,-74.25000,Lakeside; US,N of patents = 12; top-25% (obs/exp)=(12.0/5.0)*,DarkGreen,2.56,,",
    "W,48.85660,2.35220,Paris; FR,N of patents = 9; top-25% (obs/exp)=(2.0/2.2),OrangeRed,2.30,,",
    "W,32.79400,34.98900,Haifa; IL,N of patents = 5; top-25% (obs/exp)=(1.0/1.1),OrangeRed,1.79,,",
    "W,48.85000,2.35000,Paris; FRANCE,N of patents = 3; top-25% (obs/exp)=(0.0/0.6),OrangeRed,1.39,,",
    "W,52.37022,4.89517,Amsterdam; NL,N of patents = 2; top-25% (obs/exp)=(0.0/0.5),OrangeRed,1.10,,",
    "W,53.55000,9.99000,Tinytown; DE,N of patents = 4; top-25% (obs/exp)=(4.0/0.3),Grey,1.61,,",
};

// Haifa and Paris, FR share IWORDC 9: record order between them.
const std::vector<std::string> kIztest = {
    "W,52.37022,4.89517,Amsterdam; NL,N of patents = 2; top-25% (obs/exp)=(0/7.5)**,DarkRed,1.10,,",
    "W,40.50000,-74.25000,Lakeside; US,N of patents = 12; top-25% (obs/exp)=(12/3.5),LimeGreen,2.56,,",
    "W,32.79400,34.98900,Haifa; IL,N of patents = 5; top-25% (obs/exp)=(1/2.3),OrangeRed,1.79,,",
    "W,48.85660,2.35220,Paris; FR,N of patents = 9; top-25% (obs/exp)=(2/2.3),OrangeRed,2.30,,",
    "W,53.55000,9.99000,Tinytown; DE,N of patents = 4; top-25% (obs/exp)=(4/1.0),LimeGreen,1.61,,",
    "W,48.85000,2.35000,Paris; FRANCE,N of patents = 3; top-25% (obs/exp)=(0/0.8),OrangeRed,1.39,,",
};

TEST(StagesInOrder, TablesAndLayerFiles) {
  Bench b;
  write_inputs(b);
  const std::string words_before = test::dump_dbf(b / "words.dbf");
  b.run.out.set_echo(false);  // as after the export of a link matrix
  run_in_order(b.run);
  EXPECT_TRUE(b.choices.asked().empty());

  EXPECT_EQ(columns(b / "geo.dbf", {"LATIT", "LONGIT", "WORD", "WORDCOUNT", "PATCOUNT", "PERCENTILE", "TC",
                                    "OBSERVED", "EXPECTED", "ZSCORE", "IWORDC", "IPERC", "ITC", "IOBS", "IEXP",
                                    "IZSCORE"}),
            kGeo);
  EXPECT_EQ(columns(b / "geo2.dbf", {"LATIT", "LONGIT", "WORD"}),
            " |   0.00000|   0.00000|name\n"
            " |  40.50000| -74.25000|Lakeside, US\n"
            " |  52.37022|   4.89517|Amsterdam, NL\n"
            " |   0.00000|   0.00000|Nowhere, XX\n"
            " |  32.79400|  34.98900|Haifa, Israel\n"
            " |  48.85660|   2.35220|Paris, FR\n"
            " |  48.85000|   2.35000|Paris, FRANCE\n"
            " |  53.55000|   9.99000|Tinytown, DE\n"
            " |  51.50000|  -0.12000|Ghost, GB\n");
  EXPECT_EQ(test::dump_dbf(b / "temp.dbf"),
            " latit     |n| 10|  5\n longit    |n| 10|  5\n word      |c| 80|   \n wordcount |n| 10|  5\n"
            " patcount  |n|  6|   \n percentile|n|  7|  3\n tc        |n| 10|  3\n observed  |n|  7|  3\n"
            " expected  |n|  7|  3\n zscore    |n|  7|  3\n iwordc    |n|  7|   \n iperc     |n|  7|  3\n"
            " itc       |n| 10|  3\n iobs      |n|  7|  3\n iexp      |n|  7|  3\n izscore   |n|  7|  3\n");
  // The top-cited marks stay until the driver clears them; words.dbf is untouched.
  EXPECT_EQ(columns(b / "ti.dbf", {"NR", "TC"}),
            "*|n1|    30\n*|n2|    25\n |n3|    10\n |n4|     8\n |n5|     5\n |n6|     3\n |n7|     1\n |n8|     0\n");
  EXPECT_EQ(test::dump_dbf(b / "words.dbf"), words_before);

  EXPECT_EQ(visible(read_file(b / "patents.txt")),
            visible(lines({
                "W,40.50000,-74.25000,Lakeside; US,N = 12;Lakeside; US top-25%,orange,2.56,,",
                "W,52.37022,4.89517,Amsterdam; NL,N = 2;Amsterdam; NL bottom-50%,blue,1.10,,",
                "W,32.79400,34.98900,Haifa; IL,N = 5;Haifa; IL top-50%,cyan,1.79,,",
                "W,48.85660,2.35220,Paris; FR,N = 9;Paris; FR top-50%,cyan,2.30,,",
                "W,48.85000,2.35000,Paris; FRANCE,N = 3;Paris; FRANCE bottom-50%,blue,1.39,,",
                "W,53.55000,9.99000,Tinytown; DE,N = 4;Tinytown; DE bottom-50%,blue,1.61,,",
            })));
  EXPECT_EQ(visible(read_file(b / "ipatents.txt")),
            visible(lines({
                "W,40.50000,-74.25000,Lakeside; US,N = 12;Lakeside; US top-50%,cyan,2.56,,",
                "W,52.37022,4.89517,Amsterdam; NL,N = 2;Amsterdam; NL top-25%,orange,1.10,,",
                "W,32.79400,34.98900,Haifa; IL,N = 5;Haifa; IL bottom-50%,blue,1.79,,",
                "W,48.85660,2.35220,Paris; FR,N = 9;Paris; FR bottom-50%,blue,2.30,,",
                "W,48.85000,2.35000,Paris; FRANCE,N = 3;Paris; FRANCE bottom-50%,blue,1.39,,",
                "W,53.55000,9.99000,Tinytown; DE,N = 4;Tinytown; DE bottom-50%,blue,1.61,,",
            })));
  EXPECT_EQ(visible(read_file(b / "ztest.txt")), visible(lines(kZtest)));
  EXPECT_EQ(visible(read_file(b / "iztest.txt")), visible(lines(kIztest)));
  EXPECT_EQ(read_file(b / "temp.txt"), "\r\n" + read_file(b / "iztest.txt") + "\x1A");
}

TEST(StagesInOrder, EchoComesBackWithTheFirstDegenerateLocation) {
  Bench b;
  write_inputs(b);
  b.run.out.set_echo(false);
  run_in_order(b.run);
  // Tinytown, degenerate in the first pass only: one clear, and echo on from
  // then, so the z-test layers reach the screen and the percentile layers do not.
  EXPECT_EQ(b.console.clears(), 1);
  EXPECT_TRUE(b.run.out.echo());
  std::vector<std::string> expected = split_crlf(lines(kZtest));
  const std::vector<std::string> second = split_crlf(lines(kIztest));
  expected.insert(expected.end(), second.begin(), second.end());
  EXPECT_EQ(b.console.echoed(), expected);
  EXPECT_FALSE(b.run.out.spooling());
  EXPECT_FALSE(b.run.out.spool_open());
  EXPECT_EQ(b.run.areas.current(), 1);
  for (int area = 1; area <= 3; ++area) EXPECT_EQ(b.run.areas.table(area), nullptr) << area;
}

TEST(StagesInOrder, IndexFilesOfTheStages) {
  Bench b;
  write_inputs(b);
  run_in_order(b.run);
  for (const char* f : {"word.ntx", "city.ntx", "tc.ntx", "nr.ntx", "wordcount.ntx", "iwordc.ntx"})
    EXPECT_TRUE(std::filesystem::exists(b / f)) << f;
  if (!test::have_perl_xbase()) GTEST_SKIP() << "no outside reader";
  // word.ntx on words.dbf in name order; the two layer orders over all of
  // geo.dbf (Ghost, GB with count 0 last); nr.ntx on ti.dbf.
  EXPECT_EQ(recnos(test::perl_ntx_walk(b / "word.ntx", 'C')), "5 3 2 4 7 1 6 ");
  EXPECT_EQ(recnos(test::perl_ntx_walk(b / "wordcount.ntx", 'N')), "1 4 3 5 2 6 7 ");
  EXPECT_EQ(recnos(test::perl_ntx_walk(b / "iwordc.ntx", 'N')), "2 1 3 4 6 5 7 ");
  EXPECT_EQ(recnos(test::perl_ntx_walk(b / "nr.ntx", 'C')), "1 2 3 4 5 6 7 8 ");
}

}  // namespace
}  // namespace kestrin
