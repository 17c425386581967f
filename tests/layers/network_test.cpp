// The network layer network.txt and its append to the four layer files.
#include "layers/network.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <iostream>
#include <string>
#include <vector>

#include "links/link_bench.h"

namespace kestrin {
namespace {

namespace fs = std::filesystem;
using test::LinkBench;
using test::Place;
using test::read_file;
using test::visible;
using test::write_file;

// The bytes a pair adds to network.txt.
std::string pair(const std::string& a, const std::string& b, const std::string& names, const std::string& weight,
                 const std::string& size) {
  // The tail fills the columns after the name: description, an empty colour, an empty n, the width
  // and end_track. The width is the natural logarithm of the weight plus one, to two decimals, so
  // a weight of 4 comes with 1.61 (ln 5).
  std::string tail = ",weight = " + weight + ",,," + size + ",";
  // Only the second end carries the 1 in end_track. The closing line break is an empty line after
  // the pair, so two pairs put together have one blank line between them.
  return "\r\nT," + a + "," + names + tail + "\r\nT," + b + "," + names + tail + "1\r\n";
}

// The cut needs a comma directly followed by a blank. Without one, as in "Astoria,US", the result
// is empty and not the whole name, and a name with several commas is cut at the first.
TEST(ShortName, PartBeforeTheFirstCommaAndBlank) {
  EXPECT_EQ(short_name("Lakeside, US      "), "Lakeside");
  EXPECT_EQ(short_name("Cambridge MA, US"), "Cambridge MA");
  EXPECT_EQ(short_name("Oak, Hill, US"), "Oak");
  EXPECT_EQ(short_name("Astoria"), "");
  EXPECT_EQ(short_name("Astoria,US"), "");
  EXPECT_EQ(short_name(", US"), "");
  EXPECT_EQ(short_name(""), "");
}

// Hillview, US is words.dbf record 3, Lakeside, US record 7; the link matrix
// holds 4 between them.
class Hillview : public ::testing::Test {
 protected:
  // Runs the network layer before each test of the fixture, so the tests themselves only look at
  // the files and work areas it leaves.
  void SetUp() override {
    test::write_word_names(b.dir.path(), {"Ash, US", "Birch, US", "Hillview, US", "Elm, US", "Fir, US", "Oak, US",
                                          "Lakeside, US"});
    std::vector<std::vector<std::string>> rows(7, std::vector<std::string>(7, "0"));
    // Records count from 1 and the vectors from 0, so records 3 and 7 are indexes 2 and 6. Both
    // halves of the matrix get the 4.
    rows[6][2] = rows[2][6] = "4";
    test::write_coocc(b.dir.path(), 7, rows);
    // Lakeside is stored first although it follows Hillview by name, so output in record order
    // would differ from output in name order.
    test::write_places(b.dir.path(), {{"40.50000", "-74.25000", "Lakeside, US"}, {"41.25000", "-73.50000", "Hillview, US"}});
    network_layer(b.run);
  }
  LinkBench b;
};

// The 4 stands in both halves of the matrix but gives one pair, starting at Hillview, which is the
// second record of the location table. The file opens with an empty line and ends with the 1A
// byte.
TEST_F(Hillview, OnePairFromTheFirstInNameOrder) {
  EXPECT_EQ(visible(read_file(b / "network.txt")),
            visible("\r\n" + pair("41.25000,-73.50000", "40.50000,-74.25000", "Hillview---Lakeside", "4", "1.61") +
                    "\x1A"));
  EXPECT_TRUE(b.choices.asked().empty());
}

// Checks the state the layer hands on: three tables open in fixed areas, the location table
// current, the spool closed, and both name indexes on disk.
TEST_F(Hillview, VariableNamesRewrittenAndTablesLeftOpen) {
  EXPECT_EQ(test::columns_of(b / "words.dbf", 1), "v1\nv2\nv3\nv4\nv5\nv6\nv7\n");
  // The assertions stop the test on a missing table, because the alias checks below dereference
  // these pointers.
  ASSERT_NE(b.run.areas.table(1), nullptr);
  ASSERT_NE(b.run.areas.table(2), nullptr);
  ASSERT_NE(b.run.areas.table(3), nullptr);
  EXPECT_EQ(b.run.areas.table(1)->alias(), "COOCC");
  EXPECT_EQ(b.run.areas.table(2)->alias(), "WORDS");
  EXPECT_EQ(b.run.areas.table(3)->alias(), "GEO");
  EXPECT_EQ(b.run.areas.current(), 3);
  EXPECT_FALSE(b.run.out.spooling());
  EXPECT_FALSE(b.run.out.spool_open());
  // The relation still ties the location table to words.dbf.
  b.run.areas.go_top();
  // The first location by name is Hillview, and the relation leads from it to words.dbf record 3,
  // whose rewritten name is v3 padded to 8 characters.
  EXPECT_EQ(b.run.areas.get('b', "VARNAME").text(), "v3      ");
  // Only the index walks need Perl. The checks above have already run when the test is skipped
  // here.
  if (!test::have_perl_xbase()) GTEST_SKIP() << "no Perl XBase";
  // Each line is a record number and its key in index order. word2.ntx covers the two locations,
  // word3.ntx the seven names of words.dbf.
  EXPECT_EQ(test::perl_ntx_walk(b / "word2.ntx", 'C'), "2\tHillview, US\n1\tLakeside, US\n");
  EXPECT_EQ(test::perl_ntx_walk(b / "word3.ntx", 'C'),
            "1\tAsh, US\n2\tBirch, US\n4\tElm, US\n5\tFir, US\n3\tHillview, US\n7\tLakeside, US\n6\tOak, US\n");
}

// The locations of words.dbf, the link matrix and the location table of one
// case; the expected pairs after the leading line break.
struct Case {
  const char* what;
  // The position in this list, counted from 1, is the record number in words.dbf, and so also the
  // row and column of the name in the matrix.
  std::vector<std::string> words;
  // Number of link columns, which may be smaller than the number of names; the case of the missing
  // column has 3 names and 2 columns.
  int fields;
  // Rows by record of words.dbf. It may hold fewer rows than there are names, or none.
  std::vector<std::vector<std::string>> matrix;
  // Locations in record order, mostly not in name order, so the expected pairs show which of the
  // two orders is used.
  std::vector<Place> places;
  std::string pairs;
};

const std::string kLong = std::string(76, 'X') + ", US";  // fills all 80 characters

// Runs each small case through the whole layer twice, with echo on and off, and expects the same
// file both times and no question to the user.
TEST(NetworkPairs, Cases) {
  // The cell comes from the partner's row and the scanning location's column. In the case with
  // Alpha, Gamma and Beta as records 1, 2 and 3, Alpha---Beta takes 2 from row 3, column 1, and
  // Alpha---Gamma takes 1 from row 2, column 1; the 7s in Alpha's own row appear nowhere. A scan
  // starts at the location itself, which is why a diagonal of 2 gives A---A.
  const Case cases[] = {
      {"a cell of 0 writes nothing, a pair is written once",
       {"A, US", "B, US", "C, US"},
       3,
       {{"0", "1", "0"}, {"1", "0", "3"}, {"0", "3", "0"}},
       {{"3", "30", "C, US"}, {"1", "10", "A, US"}, {"2", "20", "B, US"}},
       pair("1.00000,10.00000", "2.00000,20.00000", "A---B", "1", "0.69") +
           pair("2.00000,20.00000", "3.00000,30.00000", "B---C", "3", "1.39")},
      {"a name without a comma and a blank has an empty short name",
       {"Astoria", "Lakeside, US"},
       2,
       {{"0", "10"}, {"10", "0"}},
       {{"1", "1", "Lakeside, US"}, {"2", "2", "Astoria"}},
       pair("2.00000,2.00000", "1.00000,1.00000", "---Lakeside", "10", "2.40")},
      {"a location without a words.dbf record cuts no scan",
       {"A, US", "C, US"},
       2,
       {{"0", "2"}, {"2", "0"}},
       {{"1", "1", "A, US"}, {"2", "2", "B, US"}, {"3", "3", "C, US"}},
       pair("1.00000,1.00000", "3.00000,3.00000", "A---C", "2", "1.10")},
      {"a location beyond the link matrix cuts no scan",
       {"A, US", "C, US", "B, US"},
       3,
       {{"0", "2", "9"}, {"2", "0", "9"}},
       {{"1", "1", "A, US"}, {"2", "2", "B, US"}, {"3", "3", "C, US"}},
       pair("1.00000,1.00000", "3.00000,3.00000", "A---C", "2", "1.10")},
      {"a missing column reads 0",
       {"B, US", "C, US", "A, US"},
       2,
       {{"0", "1"}, {"1", "0"}, {"5", "5"}},
       {{"1", "1", "A, US"}, {"2", "2", "B, US"}, {"3", "3", "C, US"}},
       pair("2.00000,2.00000", "3.00000,3.00000", "B---C", "1", "0.69")},
      {"a name listed twice is scanned twice, nothing between the two",
       {"A, US", "B, US"},
       2,
       {{"0", "5"}, {"5", "0"}},
       {{"1", "1", "A, US"}, {"2", "2", "B, US"}, {"3", "3", "A, US", true}},
       pair("1.00000,1.00000", "2.00000,2.00000", "A---B", "5", "1.79") +
           pair("3.00000,3.00000", "2.00000,2.00000", "A---B", "5", "1.79")},
      {"partners follow name order, the cell is read in the partner's row",
       {"Alpha, US", "Gamma, US", "Beta, US"},
       3,
       {{"0", "7", "7"}, {"1", "0", "0"}, {"2", "0", "0"}},
       {{"1", "1", "Gamma, US"}, {"2", "2", "Beta, US"}, {"3", "3", "Alpha, US"}},
       pair("3.00000,3.00000", "2.00000,2.00000", "Alpha---Beta", "2", "1.10") +
           pair("3.00000,3.00000", "1.00000,1.00000", "Alpha---Gamma", "1", "0.69")},
      {"a name of 80 characters is scanned from itself with short names",
       {kLong, "Zed, US"},
       2,
       {{"0", "3"}, {"3", "0"}},
       {{"1", "1", "Zed, US"}, {"-0.1275", "2", kLong}},
       pair("-0.12750,2.00000", "1.00000,1.00000", std::string(76, 'X') + "---Zed", "3", "1.39")},
      {"a non-zero diagonal pairs a location with itself",
       {"A, US"},
       1,
       {{"2"}},
       {{"1", "1", "A, US"}},
       pair("1.00000,1.00000", "1.00000,1.00000", "A---A", "2", "1.10")},
      {"an empty link matrix", {"A, US", "B, US"}, 2, {}, {{"1", "1", "A, US"}, {"2", "2", "B, US"}}, ""},
      {"an empty location table", {"A, US", "B, US"}, 2, {{"0", "1"}, {"1", "0"}}, {}, ""},
  };
  // With console echo on, each line goes to the screen as it is written;
  // with it off, the lines are laid out on the workers.
  for (bool echo : {true, false})
    for (const Case& c : cases) {
      // A new bench for each case and echo setting, so no table or file of one run reaches the
      // next.
      LinkBench b;
      b.run.out.set_echo(echo);
      test::write_word_names(b.dir.path(), c.words);
      test::write_coocc(b.dir.path(), c.fields, c.matrix);
      test::write_places(b.dir.path(), c.places);
      network_layer(b.run);
      // A case without pairs still leaves the empty first line and the end byte, so the file is
      // never missing or empty.
      EXPECT_EQ(visible(read_file(b / "network.txt")), visible("\r\n" + c.pairs + "\x1A")) << c.what << echo;
      EXPECT_TRUE(b.choices.asked().empty()) << c.what;
    }
}

// A dense link matrix of a few hundred locations, its pairs laid out on
// the workers in several runs of locations, gives the bytes and the count
// of the pairs written one line after another.
TEST(NetworkPairs, DenseMatrixOnTheWorkersAsOneLineAfterAnother) {
  const int n = 320;
  std::vector<std::string> names;
  std::vector<Place> places;
  for (int i = 0; i < n; ++i) {
    // 7919 and 320 share no factor, so the products modulo 320 give each number once: the names
    // are distinct but out of order. Adding 10000 keeps five digits, which makes text order equal
    // number order.
    names.push_back("L" + std::to_string(10000 + (i * 7919) % n) + ", US");
    places.push_back({std::to_string(i % 90) + ".5", std::to_string(-i % 180), names.back()});
  }
  places.push_back(places[17]);  // a name listed twice
  std::vector<std::vector<std::string>> rows(n, std::vector<std::string>(n, "0"));
  // About one cell in eleven is 0, and the zeros are not symmetric: row 3, column 1 holds 0 while
  // row 1, column 3 holds 5. A mode that read the mirrored cell would therefore give other pairs.
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j)
      if ((i * 31 + j * 17) % 11 != 0) rows[i][j] = std::to_string(1 + (i + j) % 40);
  // Index 0 is the run with echo off, index 1 the run with echo on.
  std::string text[2];
  std::uint64_t pairs[2] = {};
  for (int echo = 0; echo < 2; ++echo) {
    LinkBench b;
    b.run.out.set_echo(echo == 1);
    test::write_word_names(b.dir.path(), names);
    test::write_coocc(b.dir.path(), n, rows);
    test::write_places(b.dir.path(), places);
    network_layer(b.run);
    text[echo] = read_file(b / "network.txt");
    pairs[echo] = b.run.summary.track_pairs.value_or(0);
    // The empty line first, then three lines a pair, on the screen only with echo on.
    EXPECT_EQ(b.console.echoed().size(), echo == 1 ? 1 + 3 * pairs[echo] : 0u) << echo;
  }
  // The 321 listed locations make 321 * 322 / 2 = 51,681 combinations, each with itself included,
  // and about ten in eleven have a link. The bound keeps two equally empty files from passing.
  EXPECT_GT(pairs[0], 40000u);
  EXPECT_EQ(pairs[0], pairs[1]);
  // Compared inside EXPECT_TRUE so that a failure does not print megabytes of text; the sizes
  // below give a first hint instead.
  EXPECT_TRUE(text[0] == text[1]);
  EXPECT_EQ(text[0].size(), text[1].size());
}

// A link matrix of many rows and columns is read against its zero row;
// with a text field after the last location's it is read field by field,
// the text passed over. Both give the same pairs.
TEST(NetworkPairs, ATextFieldAfterTheLocationsChangesNoPair) {
  const int n = 300;
  std::vector<std::string> names;
  std::vector<Place> places;
  for (int i = 0; i < n; ++i) {
    names.push_back("P" + std::to_string(10000 + (i * 7919) % n) + ", US");
    places.push_back({std::to_string(i % 80) + ".25", std::to_string(i % 170 - 85), names.back()});
  }
  std::vector<std::vector<std::string>> rows(n, std::vector<std::string>(n, "0"));
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) {
      // k runs from 0 to 16: below 9 the cell gets a number from -40 to 260, at 9 it is left
      // blank, and above that it keeps its 0. For i = 1 and j = 1, k is 8 and the cell is 1 - 40 =
      // -39.
      const int k = (i * 13 + j * 29) % 17;
      if (k < 9) rows[i][j] = std::to_string((i * j) % 301 - 40);  // some below 0
      if (k == 9) rows[i][j] = "";
    }
  std::string text[2];
  std::uint64_t pairs[2] = {};
  for (int with_text = 0; with_text < 2; ++with_text) {
    LinkBench b;
    b.run.out.set_echo(false);
    test::write_word_names(b.dir.path(), names);
    // The table is built column by column here, so that a text field can follow the link columns
    // in the second run.
    std::vector<test::Col> cols;
    for (int i = 1; i <= n; ++i) cols.push_back({"V" + std::to_string(i), 'N', 6, 0});
    std::vector<test::Row> records;
    for (const auto& r : rows) records.push_back({r});
    if (with_text == 1) {
      // The text field comes last, so the link columns keep their positions, and every record
      // needs a value for it as well.
      cols.push_back({"NOTE", 'C', 4, 0});
      for (test::Row& r : records) r.values.push_back("note");
    }
    test::write_dbf(b / "coocc.dbf", cols, records);
    test::write_places(b.dir.path(), places);
    network_layer(b.run);
    text[with_text] = read_file(b / "network.txt");
    pairs[with_text] = b.run.summary.track_pairs.value_or(0);
    EXPECT_TRUE(b.choices.asked().empty()) << with_text;
  }
  // Guards against two runs that agree only because both wrote little or nothing.
  EXPECT_GT(pairs[0], 20000u);
  EXPECT_EQ(pairs[0], pairs[1]);
  EXPECT_TRUE(text[0] == text[1]);
  EXPECT_EQ(text[0].size(), text[1].size());
}

// The old file is far longer than the 3 bytes of the new one, so anything left of it would show.
// The single location has a 0 on the diagonal and gives no pair.
TEST(NetworkPairs, AnOldNetworkFileIsReplaced) {
  LinkBench b;
  write_file(b / "network.txt", std::string(3000, 'x'));
  test::write_word_names(b.dir.path(), {"A, US"});
  test::write_coocc(b.dir.path(), 1, {{"0"}});
  test::write_places(b.dir.path(), {{"1", "1", "A, US"}});
  network_layer(b.run);
  EXPECT_EQ(visible(read_file(b / "network.txt")), visible("\r\n\x1A"));
}

// Bounds the time for a large sparse matrix: over four million cells, of which only neighbours are
// linked, giving 2,045 pairs.
TEST(NetworkPairs, TwoThousandFortySixLocationsInSeconds) {
  LinkBench b;
  const int n = 2046;
  std::vector<std::string> names;
  std::vector<Place> places;
  for (int i = 0; i < n; ++i) {
    names.push_back("L" + std::to_string(10000 + i) + ", US");
    places.push_back({"1", "2", names.back()});
  }
  std::vector<std::vector<std::string>> rows(n, std::vector<std::string>(n, "0"));
  for (int i = 0; i + 1 < n; ++i) rows[i][i + 1] = rows[i + 1][i] = "1";  // neighbours in name order
  test::write_word_names(b.dir.path(), names);
  test::write_coocc(b.dir.path(), n, rows);
  // The location table is stored in falling name order, so the rising order expected below has to
  // come from sorting by name.
  std::reverse(places.begin(), places.end());
  test::write_places(b.dir.path(), places);
  // The clock starts after the input files are written, so only the layer itself is timed.
  auto start = std::chrono::steady_clock::now();
  network_layer(b.run);
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::cout << "[ timing   ] network of 2046 locations: " << seconds << " s\n";
  EXPECT_LT(seconds, 20.0);
  std::string text = read_file(b / "network.txt");
  std::string expected = "\r\n";
  // Each name is paired with its successor only, starting with L10000---L10001. All locations
  // share one position, so the names alone tell the pairs apart.
  for (int i = 0; i + 1 < n; ++i)
    expected += pair("1.00000,2.00000", "1.00000,2.00000",
                     "L" + std::to_string(10000 + i) + "---L" + std::to_string(10001 + i), "1", "0.69");
  EXPECT_TRUE(text == expected + "\x1A");
}

// The order matters: the failure test matches the n-th question with the n-th name here.
const char* const kLayers[] = {"ztest.txt", "iztest.txt", "patents.txt", "ipatents.txt"};

TEST(AppendNetwork, EveryLayerEndsWithTheNetworkText) {
  LinkBench b;
  // The layers end without a line break, and the network text begins with one, so its lines do not
  // run into the last waypoint.
  for (const char* layer : kLayers) write_file(b / layer, std::string("type,latitude\r\nW,") + layer + ",,");
  const std::string network = "\r\n" + pair("1.00000,1.00000", "2.00000,2.00000", "A---B", "5", "1.79");
  // The end byte is in network.txt but not in the expected layers: the append must drop it.
  write_file(b / "network.txt", network + "\x1A");
  append_network(b.run);
  for (const char* layer : kLayers)
    EXPECT_EQ(visible(read_file(b / layer)), visible(std::string("type,latitude\r\nW,") + layer + ",," + network))
        << layer;
  EXPECT_TRUE(b.choices.asked().empty());
}

TEST(AppendNetwork, FailuresAreReportedInCommandOrderAndChangeNothing) {
  // One answer is prepared for each of the four questions expected, one per layer file.
  LinkBench b({Choice::Default, Choice::Default, Choice::Default, Choice::Default});
  write_file(b / "network.txt", "\r\n\x1A");
  append_network(b.run);
  // Stops the test on another count, since the loop below indexes the questions.
  ASSERT_EQ(b.choices.asked().size(), 4u);
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(b.choices.asked()[i].message(), std::string("Error TERM/2014  Open error: ") + kLayers[i]);
    // An append to a layer that does not exist must not create it.
    EXPECT_FALSE(fs::exists(b / kLayers[i])) << kLayers[i];
  }
}

// Each of the four appends asks its own question, so the first failure does not end the series,
// and the layers keep their bytes.
TEST(AppendNetwork, MissingNetworkFileLeavesTheLayersAsTheyWere) {
  LinkBench b({Choice::Default, Choice::Default, Choice::Default, Choice::Default});
  for (const char* layer : kLayers) write_file(b / layer, std::string("type\r\nW,") + layer + ",,");
  append_network(b.run);
  EXPECT_EQ(b.choices.asked().size(), 4u);
  for (const char* layer : kLayers)
    EXPECT_EQ(read_file(b / layer), std::string("type\r\nW,") + layer + ",,") << layer;
}

// The whole second end: the layer written, then appended.
TEST(AppendNetwork, AfterTheNetworkLayer) {
  LinkBench b;
  test::write_word_names(b.dir.path(), {"A, US", "B, US"});
  test::write_coocc(b.dir.path(), 2, {{"0", "1"}, {"1", "0"}});
  test::write_places(b.dir.path(), {{"1", "1", "A, US"}, {"2", "2", "B, US"}});
  for (const char* layer : kLayers) write_file(b / layer, "type\r\nW,x,,");
  network_layer(b.run);
  // The network layer leaves its three tables open; the append is run with none open and works
  // from the files alone.
  b.run.areas.close_all();
  append_network(b.run);
  for (const char* layer : kLayers)
    EXPECT_EQ(visible(read_file(b / layer)),
              visible("type\r\nW,x,,\r\n" + pair("1.00000,1.00000", "2.00000,2.00000", "A---B", "1", "0.69")))
        << layer;
}

}  // namespace
}  // namespace kestrin
