// The link matrix generation: matrix.dbf, coocc.dbf and the rewritten input
// fields, checked byte by byte through the independent table reader.
#include "links/coocc.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "links/link_bench.h"
#include "links/occurrence.h"

namespace kestrin {
namespace {

namespace fs = std::filesystem;
using test::Col;
using test::dump_dbf;
using test::LinkBench;
using test::read_dbf;
using test::read_file;

// A cell text of an N(6) field: right-aligned, "" stays blank.
std::string n6(const std::string& v) { return std::string(6 - v.size(), ' ') + v; }

// Dump lines of a table of N(6) cells.
std::string cells(const std::vector<std::vector<std::string>>& rows) {
  std::string out;
  for (const auto& r : rows) {
    out += ' ';
    for (std::size_t i = 0; i < r.size(); ++i) out += (i ? "|" : "") + n6(r[i]);
    out += '\n';
  }
  return out;
}

std::string padded(const std::string& s, std::size_t width) { return s + std::string(width - s.size(), ' '); }

// The field names, types and widths of a table, "V1 N 6 0" each.
std::string structure(const fs::path& dbf) {
  std::string out;
  for (const Col& c : read_dbf(dbf).cols)
    out += c.name + " " + c.type + " " + std::to_string(c.width) + " " + std::to_string(c.decimals) + "\n";
  return out;
}

TEST(LinkLocationName, StateOnlyWhenItBeginsAboveBlank) {
  EXPECT_EQ(link_location_name("Cambridge     ", "MA  ", "US  "), "Cambridge MA, US");
  EXPECT_EQ(link_location_name("Paris", "", "FR"), "Paris, FR");
  EXPECT_EQ(link_location_name("Paris", " IDF", "FR"), "Paris, FR");
  EXPECT_EQ(link_location_name("", "", ""), ", ");
}

// Four locations, five patents (the fourth repeats the first PATNR), links
// that count twice and three times in one patent, a link whose patent is
// missing, links whose name is found only by prefix or not at all.
class Generation : public ::testing::Test {
 protected:
  void SetUp() override {
    test::write_word_names(b.dir.path(), {"Paris, FRANCE", "Cambridge MA, US", "Essen, DE", "Lyon, FR"});
    test::write_ti(b.dir.path(), {{"P1", "1"}, {"P2", "1"}, {"P3", "1"}, {"P1", "1"}, {"P5", "1"}});
    test::write_temp2(b.dir.path(), {
                                        {"P1", "Cambridge", "MA", "US"},   // 1
                                        {"P2", "Paris", "", "FR"},         // 2: prefix of Paris, FRANCE
                                        {"P1", "Essen", "", "DE"},         // 3
                                        {"P9", "Essen", "", "DE"},         // 4: no such patent
                                        {"P3", "Cambridge", " MA", "US"},  // 5: Cambridge, US: not found
                                        {"P1", "Cambridge", "MA", "US"},   // 6
                                        {"P2", "Essen", "", "DE"},         // 7
                                        {"P2", "Lyon", "", "FR"},          // 8
                                        {"P3", "Lyon", "", "FR"},          // 9
                                        {"P1", "Essen", "", "DE"},         // 10
                                        {"P2", "Lyon", "", "FR"},          // 11
                                        {"P1", "Essen", "", "DE"},         // 12
                                        {"P3", "Nowhere", "", "XX"},       // 13: not found
                                    });
    generate_links(b.run);
  }
  LinkBench b;
};

TEST_F(Generation, OccurrenceMatrixCountsEveryLinkWithExplicitZeros) {
  EXPECT_EQ(structure(b / "matrix.dbf"), "V1 N 6 0\nV2 N 6 0\nV3 N 6 0\nV4 N 6 0\n");
  EXPECT_EQ(dump_dbf(b / "matrix.dbf"), cells({
                                            {"0", "2", "3", "0"},  // P1: 2 in Cambridge, 3 in Essen
                                            {"1", "0", "1", "2"},  // P2
                                            {"0", "0", "0", "1"},  // P3
                                            {"0", "0", "0", "0"},  // the second P1 gets no link
                                            {"0", "0", "0", "0"},  // no links
                                        }));
}

TEST_F(Generation, LinkMatrixHoldsTheProductsOffTheDiagonal) {
  EXPECT_EQ(structure(b / "coocc.dbf"), "V1 N 6 0\nV2 N 6 0\nV3 N 6 0\nV4 N 6 0\n");
  EXPECT_EQ(dump_dbf(b / "coocc.dbf"), cells({
                                           {"", "0", "1", "2"},
                                           {"0", "", "6", "0"},  // 2 x 3 links of P1
                                           {"1", "6", "", "2"},
                                           {"2", "0", "2", ""},
                                       }));
  EXPECT_FALSE(fs::exists(b / "cooccnew.dbf"));
}

TEST_F(Generation, InputTablesKeepTheirNewNumbers) {
  EXPECT_EQ(test::columns_of(b / "ti.dbf", 1), "n1\nn2\nn3\nn4\nn5\n");
  EXPECT_EQ(test::columns_of(b / "temp2.dbf", 1), "n1\nn2\nn1\n\nn3\nn1\nn2\nn2\nn3\nn1\nn2\nn1\nn3\n");
  EXPECT_EQ(test::columns_of(b / "words.dbf", 1), "v1\nv2\nv3\nv4\n");
}

TEST_F(Generation, StructureTableAndIndexesAreLeftBehind) {
  EXPECT_EQ(dump_dbf(b / "temp.dbf"),
            " V1        |N|  6|  0\n V2        |N|  6|  0\n V3        |N|  6|  0\n V4        |N|  6|  0\n");
  if (!test::have_perl_xbase()) GTEST_SKIP() << "no Perl XBase";
  EXPECT_EQ(test::perl_ntx_walk(b / "patnr1.ntx", 'C'), "1\tP1\n4\tP1\n2\tP2\n3\tP3\n5\tP5\n");
  EXPECT_EQ(test::perl_ntx_walk(b / "patnr2.ntx", 'C'),
            "1\tP1\n3\tP1\n6\tP1\n10\tP1\n12\tP1\n2\tP2\n7\tP2\n8\tP2\n11\tP2\n5\tP3\n9\tP3\n13\tP3\n4\tP9\n");
  EXPECT_EQ(test::perl_ntx_walk(b / "words.ntx", 'C'),
            "2\tCambridge MA, US\n3\tEssen, DE\n4\tLyon, FR\n1\tParis, FRANCE\n");
  EXPECT_EQ(test::perl_ntx_walk(b / "nr.ntx", 'C'),
            "4\t\n1\tn1\n3\tn1\n6\tn1\n10\tn1\n12\tn1\n2\tn2\n7\tn2\n8\tn2\n11\tn2\n5\tn3\n9\tn3\n13\tn3\n");
}

TEST_F(Generation, EndsWithAllTablesClosed) {
  for (int area = 1; area <= 3; ++area) EXPECT_EQ(b.run.areas.table(area), nullptr) << area;
  EXPECT_EQ(b.run.areas.current(), 1);
  EXPECT_TRUE(b.choices.asked().empty());
}

TEST(GenerationEdges, OneLocationGivesOneBlankCell) {
  LinkBench b;
  test::write_word_names(b.dir.path(), {"Essen, DE"});
  test::write_ti(b.dir.path(), {{"P1", "1"}, {"P2", "1"}});
  test::write_temp2(b.dir.path(), {{"P2", "Essen", "", "DE"}, {"P2", "Essen", "", "DE"}});
  generate_links(b.run);
  EXPECT_EQ(dump_dbf(b / "matrix.dbf"), cells({{"0"}, {"2"}}));
  EXPECT_EQ(dump_dbf(b / "coocc.dbf"), cells({{""}}));
}

TEST(GenerationEdges, NoPatentsGiveAnEmptyOccurrenceMatrix) {
  LinkBench b;
  test::write_word_names(b.dir.path(), {"Essen, DE", "Lyon, FR"});
  test::write_ti(b.dir.path(), {});
  test::write_temp2(b.dir.path(), {{"P2", "Essen", "", "DE"}});
  generate_links(b.run);
  EXPECT_EQ(dump_dbf(b / "matrix.dbf"), "");
  EXPECT_EQ(dump_dbf(b / "coocc.dbf"), cells({{"", "0"}, {"0", ""}}));
  EXPECT_EQ(test::columns_of(b / "temp2.dbf", 1), "\n");
}

// A weight of a million does not fit N(6): the table layer's data-width
// error, once for each of the two cells.
TEST(GenerationEdges, WeightTooWideForItsCell) {
  std::vector<test::Link> links;
  for (int i = 0; i < 1000; ++i) {
    links.push_back({"P1", "Essen", "", "DE"});
    links.push_back({"P1", "Lyon", "", "FR"});
  }
  for (Choice answer : {Choice::Default, Choice::Quit}) {
    LinkBench b({answer, Choice::Default});
    test::write_word_names(b.dir.path(), {"Essen, DE", "Lyon, FR"});
    test::write_ti(b.dir.path(), {{"P1", "1"}});
    test::write_temp2(b.dir.path(), links);
    if (answer == Choice::Default) {
      generate_links(b.run);
      ASSERT_EQ(b.choices.asked().size(), 2u);
      EXPECT_EQ(b.choices.asked()[0].message(), "Error DBFNTX/1021  Data width error: V2");
      EXPECT_EQ(b.choices.asked()[1].message(), "Error DBFNTX/1021  Data width error: V1");
      EXPECT_EQ(dump_dbf(b / "matrix.dbf"), cells({{"1000", "1000"}}));
      EXPECT_EQ(dump_dbf(b / "coocc.dbf"), cells({{"", "******"}, {"******", ""}}));
    } else {
      EXPECT_THROW(generate_links(b.run), QuitRun);
      // An interrupted generation leaves no link matrix a later run would take over.
      EXPECT_FALSE(fs::exists(b / "coocc.dbf"));
    }
  }
}

// Field widths that cannot hold the number texts stop the run before any
// table is changed.
TEST(GenerationEdges, NumberFieldsTooNarrowChangeNothing) {
  struct Case {
    Col ti_nr, temp2_nr, varname;
    const char* message;
  } cases[] = {
      {{"NR", 'C', 2}, {"NR", 'C', 8}, {"VARNAME", 'C', 8}, "Error KESTRIN/1  Field NR too narrow: ti.dbf"},
      {{"NR", 'C', 8}, {"NR", 'C', 2}, {"VARNAME", 'C', 8}, "Error KESTRIN/1  Field NR too narrow: temp2.dbf"},
      {{"NR", 'C', 8}, {"NR", 'C', 8}, {"VARNAME", 'C', 2}, "Error KESTRIN/1  Field VARNAME too narrow: words.dbf"},
      {{"NR", 'N', 8}, {"NR", 'C', 8}, {"VARNAME", 'C', 8}, "Error KESTRIN/2  Field NR not character: ti.dbf"},
      {{"NR", 'C', 3}, {"NR", 'C', 3}, {"VARNAME", 'C', 3}, nullptr},  // n10 and v10 just fit
  };
  for (const Case& c : cases) {
    LinkBench b;
    std::vector<test::Row> ti, temp2, words;
    for (int i = 1; i <= 10; ++i) {
      std::string k = std::to_string(i);
      ti.push_back({{"P" + k, "", "1"}});
      temp2.push_back({{"P" + k, "", "Town" + k, "", "US"}});
      words.push_back({{"Town" + k + ", US", ""}});
    }
    test::write_dbf(b / "ti.dbf", {{"PATNR", 'C', 10}, c.ti_nr, {"TC", 'N', 6}}, ti);
    test::write_dbf(b / "temp2.dbf",
                    {{"PATNR", 'C', 10}, c.temp2_nr, {"CITY", 'C', 40}, {"STATE", 'C', 4}, {"COUNTRY", 'C', 4}},
                    temp2);
    test::write_dbf(b / "words.dbf", {{"WORD", 'C', 80}, c.varname}, words);
    const std::string before = read_file(b / "ti.dbf") + read_file(b / "temp2.dbf") + read_file(b / "words.dbf");
    if (c.message == nullptr) {
      generate_links(b.run);
      EXPECT_EQ(test::columns_of(b / "ti.dbf", 1), "n1\nn2\nn3\nn4\nn5\nn6\nn7\nn8\nn9\nn10\n");
      EXPECT_EQ(test::columns_of(b / "words.dbf", 1), "v1\nv2\nv3\nv4\nv5\nv6\nv7\nv8\nv9\nv10\n");
      EXPECT_EQ(read_dbf(b / "coocc.dbf").rows.size(), 10u);
      continue;
    }
    try {
      generate_links(b.run);
      ADD_FAILURE() << "no report for " << c.message;
    } catch (const QuitRun& q) {
      EXPECT_EQ(q.error.message(), c.message);
      EXPECT_EQ(q.error.choices(), std::vector<Choice>{Choice::Quit});
      ASSERT_FALSE(q.trace.empty());
      EXPECT_EQ(q.trace.back().name, "COOCC");
    }
    EXPECT_EQ(read_file(b / "ti.dbf") + read_file(b / "temp2.dbf") + read_file(b / "words.dbf"), before)
        << c.message;
    EXPECT_FALSE(fs::exists(b / "patnr1.ntx")) << c.message;
    EXPECT_FALSE(fs::exists(b / "temp.dbf")) << c.message;
  }
}

// A table of N(6) cells read straight from its bytes.
struct RawTable {
  explicit RawTable(const fs::path& dbf) : bytes(read_file(dbf)) {
    auto u16 = [&](std::size_t at) {
      return static_cast<std::size_t>(static_cast<unsigned char>(bytes[at]) |
                                      (static_cast<unsigned char>(bytes[at + 1]) << 8));
    };
    for (int i = 3; i >= 0; --i) count = (count << 8) | static_cast<unsigned char>(bytes[4 + i]);
    header = u16(8);
    reclen = u16(10);
    fields = (header - 33) / 32;
    EXPECT_EQ(reclen, 1 + 6 * fields);
    EXPECT_EQ(bytes.size(), header + count * reclen + 1);
  }
  std::string_view cell(std::uint32_t r, std::size_t j) const {
    return std::string_view(bytes).substr(header + r * reclen + 1 + 6 * j, 6);
  }
  // The value of a cell of digits after blanks; blank is 0.
  long value(std::uint32_t r, std::size_t j) const {
    long v = 0;
    for (char ch : cell(r, j))
      if (ch != ' ') v = v * 10 + (ch - '0');
    return v;
  }
  std::string bytes;
  std::uint32_t count = 0;
  std::size_t header = 0, reclen = 0, fields = 0;
};

// n location names "Place0001, US" ...; `per_patent` links per patent drawn
// at random.
void write_many(const LinkBench& b, int locations, int patents, int per_patent) {
  std::vector<std::string> names;
  for (int i = 1; i <= locations; ++i) {
    std::string k = std::to_string(i);
    names.push_back("Place" + std::string(4 - std::min<std::size_t>(4, k.size()), '0') + k + ", US");
  }
  test::write_word_names(b.dir.path(), names);
  std::vector<test::Patent> ti;
  std::vector<test::Link> links;
  std::mt19937 rng(7);
  std::uniform_int_distribution<int> place(0, locations - 1);
  for (int p = 1; p <= patents; ++p) {
    ti.push_back({"P" + std::to_string(p), "1"});
    for (int k = 0; k < per_patent; ++k)
      links.push_back({"P" + std::to_string(p), names[static_cast<std::size_t>(place(rng))].substr(0, 9), "", "US"});
  }
  test::write_ti(b.dir.path(), ti);
  test::write_temp2(b.dir.path(), links);
}

TEST(GenerationSize, TwoThousandFortySixLocationsInSeconds) {
  LinkBench b;
  write_many(b, 2046, 3000, 4);
  auto start = std::chrono::steady_clock::now();
  generate_links(b.run);
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::cout << "[ timing   ] 2046 locations, 3000 patents: " << seconds << " s\n";
  EXPECT_LT(seconds, 20.0);
  // Read raw: the independent reader would hold 6 million strings.
  RawTable m(b / "matrix.dbf");
  EXPECT_EQ(m.fields, 2046u);
  EXPECT_EQ(m.count, 3000u);
  // Every patent's four links count once each.
  long links = 0;
  for (std::uint32_t r = 0; r < m.count; ++r)
    for (std::size_t j = 0; j < m.fields; ++j) links += m.value(r, j);
  EXPECT_EQ(links, 3000 * 4);
  RawTable c(b / "coocc.dbf");
  ASSERT_EQ(c.fields, 2046u);
  ASSERT_EQ(c.count, 2046u);
  long pairs = 0;
  for (std::uint32_t i = 0; i < c.count; ++i)
    for (std::size_t j = 0; j < c.fields; ++j) {
      if (i == j) {
        EXPECT_EQ(c.cell(i, j), "      ") << i;
        continue;
      }
      if (c.cell(i, j) != c.cell(static_cast<std::uint32_t>(j), i)) ADD_FAILURE() << i << "," << j;
      pairs += c.value(i, j);
    }
  EXPECT_GT(pairs, 0);
}

// More fields than a table can hold, or none at all.
TEST(GenerationSize, TwoThousandFortySevenLocationsOrNoneStopAtTheOccurrenceMatrix) {
  for (int locations : {2047, 0}) {
    LinkBench b;
    write_many(b, locations, 3, locations ? 2 : 0);
    try {
      generate_links(b.run);
      ADD_FAILURE() << "no report for " << locations;
    } catch (const QuitRun& q) {
      EXPECT_EQ(q.error.message(),
                locations ? "Error DBFNTX/1021  Create error: matrix (words.dbf holds 2047 "
                            "locations, a table at most 2046 fields)"
                          : "Error DBFNTX/1021  Create error: matrix (words.dbf holds no locations)");
      EXPECT_EQ(q.error.choices(), std::vector<Choice>{Choice::Quit});
      ASSERT_FALSE(q.trace.empty());
      EXPECT_EQ(q.trace.back().name, "COOCC");
      EXPECT_EQ(q.trace.back().line, 13);  // the step that creates matrix.dbf
    }
    EXPECT_FALSE(fs::exists(b / "coocc.dbf")) << locations;
    EXPECT_FALSE(fs::exists(b / "matrix.dbf")) << locations;
    EXPECT_EQ(read_dbf(b / "temp.dbf").rows.size(), static_cast<std::size_t>(locations));
  }
}

// The link weights against the plain method on a random fixture: one walk
// of the occurrence matrix as written for every pair of locations.
TEST(GenerationReference, SameLinkMatrixAsAWalkPerPair) {
  LinkBench b;
  const std::vector<std::string> cities = {"Ash", "Ashford", "Birch", "Cedar", "Elm", "Fir", "Oak", "Pine"};
  const std::vector<std::string> countries = {"DE", "FR", "FRA", "US"};
  std::vector<std::string> names;
  for (const auto& city : cities)
    for (const auto& country : countries)
      if ((city.size() + country.size()) % 3 != 0) names.push_back(city + ", " + country);
  names.push_back("Oak NY, US");
  std::mt19937 rng(11);
  std::shuffle(names.begin(), names.end(), rng);
  test::write_word_names(b.dir.path(), names);

  const int patents = 120;
  std::vector<test::Patent> ti;
  for (int p = 1; p <= patents; ++p) ti.push_back({"P" + std::to_string(p % 100), "1"});  // some PATNR twice
  std::vector<test::Link> links;
  std::uniform_int_distribution<int> patent(1, patents + 10), city(0, static_cast<int>(cities.size()) - 1),
      country(0, static_cast<int>(countries.size()) - 1), count(0, 6);
  for (int p = 0; p < 400; ++p) {
    std::string nr = "P" + std::to_string(patent(rng) % 110);
    std::string c = cities[static_cast<std::size_t>(city(rng))];
    std::string state = count(rng) == 0 ? "NY" : "";
    int n = count(rng) + 1;
    for (int k = 0; k < n; ++k) links.push_back({nr, c, state, countries[static_cast<std::size_t>(country(rng))]});
  }
  test::write_ti(b.dir.path(), ti);
  test::write_temp2(b.dir.path(), links);
  generate_links(b.run);

  // The occurrence matrix against counts made here: a link's patent is the
  // first ti.dbf record of its PATNR; its location the first name in name
  // order that begins with the link's name.
  std::vector<std::pair<std::string, int>> by_name;
  for (std::size_t i = 0; i < names.size(); ++i) by_name.push_back({padded(names[i], 80), static_cast<int>(i)});
  std::sort(by_name.begin(), by_name.end());
  std::map<std::string, int> first_patent;
  for (int p = patents; p >= 1; --p) first_patent[ti[static_cast<std::size_t>(p - 1)].patnr] = p;
  std::vector<std::vector<long>> expected(patents, std::vector<long>(names.size(), 0));
  for (const auto& l : links) {
    auto p = first_patent.find(l.patnr);
    if (p == first_patent.end()) continue;
    std::string name = link_location_name(l.city, l.state, l.country);
    for (const auto& [word, i] : by_name)
      if (word.compare(0, name.size(), name) == 0) {
        ++expected[static_cast<std::size_t>(p->second - 1)][static_cast<std::size_t>(i)];
        break;
      }
  }
  test::DbfContents m = read_dbf(b / "matrix.dbf");
  ASSERT_EQ(m.rows.size(), static_cast<std::size_t>(patents));
  long nonzero = 0;
  for (int p = 0; p < patents; ++p)
    for (std::size_t i = 0; i < names.size(); ++i) {
      EXPECT_EQ(m.rows[static_cast<std::size_t>(p)].values[i], n6(std::to_string(expected[p][i]))) << p << "," << i;
      nonzero += expected[p][i] > 0;
    }
  EXPECT_GT(nonzero, 100);

  // The walk per pair over the matrix as written.
  const std::size_t n = m.cols.size();
  std::vector<std::vector<std::string>> walk(n, std::vector<std::string>(n, ""));
  for (std::size_t c1 = 0; c1 < n; ++c1)
    for (std::size_t c2 = c1 + 1; c2 < n; ++c2) {
      long count = 0;
      for (const auto& r : m.rows) count += std::stol(r.values[c1]) * std::stol(r.values[c2]);
      walk[c1][c2] = walk[c2][c1] = std::to_string(count);
    }
  EXPECT_EQ(dump_dbf(b / "coocc.dbf"), cells(walk));
}

// Hundreds of rows, made side by side and appended in batches, against the
// sums made here from the occurrence matrix as written; two weights too
// wide for their cells, in rows of different batches, go through the
// table layer in row order, each with its report.
TEST(GenerationReference, ManyRowsAgainstTheOccurrenceSums) {
  constexpr int kLocations = 700;
  LinkBench b({Choice::Default, Choice::Default});
  std::vector<std::string> names;
  for (int i = 1; i <= kLocations; ++i) {
    std::string k = std::to_string(i);
    names.push_back("Place" + std::string(4 - k.size(), '0') + k + ", US");
  }
  test::write_word_names(b.dir.path(), names);
  std::vector<test::Patent> ti;
  std::vector<test::Link> links;
  const auto city = [&](int i) { return names[static_cast<std::size_t>(i)].substr(0, 9); };
  ti.push_back({"P0", "1"});  // 1000 links in each of two locations: a weight of a million
  for (int k = 0; k < 1000; ++k) {
    links.push_back({"P0", city(299), "", "US"});
    links.push_back({"P0", city(520), "", "US"});
  }
  std::mt19937 rng(23);
  std::uniform_int_distribution<int> place(0, kLocations - 1), many(1, 9);
  for (int p = 1; p < 3000; ++p) {
    ti.push_back({"P" + std::to_string(p), "1"});
    const int n = many(rng);
    for (int k = 0; k < n; ++k) links.push_back({"P" + std::to_string(p), city(place(rng)), "", "US"});
  }
  test::write_ti(b.dir.path(), ti);
  test::write_temp2(b.dir.path(), links);
  generate_links(b.run);

  ASSERT_EQ(b.choices.asked().size(), 2u);
  EXPECT_EQ(b.choices.asked()[0].message(), "Error DBFNTX/1021  Data width error: V521");
  EXPECT_EQ(b.choices.asked()[1].message(), "Error DBFNTX/1021  Data width error: V300");
  RawTable m(b / "matrix.dbf");
  ASSERT_EQ(m.fields, static_cast<std::size_t>(kLocations));
  std::vector<std::int64_t> weight(kLocations * kLocations, 0);
  std::vector<std::pair<std::size_t, long>> cells_of_row;
  for (std::uint32_t r = 0; r < m.count; ++r) {
    cells_of_row.clear();
    for (std::size_t j = 0; j < m.fields; ++j)
      if (long v = m.value(r, j); v != 0) cells_of_row.emplace_back(j, v);
    for (const auto& [i, vi] : cells_of_row)
      for (const auto& [j, vj] : cells_of_row)
        if (i != j) weight[i * kLocations + j] += vi * vj;
  }
  RawTable c(b / "coocc.dbf");
  ASSERT_EQ(c.count, static_cast<std::uint32_t>(kLocations));
  long positive = 0;
  for (std::uint32_t i = 0; i < c.count; ++i)
    for (std::size_t j = 0; j < c.fields; ++j) {
      const std::int64_t w = weight[i * kLocations + j];
      const std::string expected = i == j ? "" : w >= 1000000 ? "******" : std::to_string(w);
      if (c.cell(i, j) != n6(expected)) ADD_FAILURE() << i << "," << j << ": " << c.cell(i, j) << " for " << w;
      positive += w > 0;
    }
  EXPECT_GT(positive, 10000);
}

// Links over several batches and in no order of patent: PATNRs met again
// far apart and first met in a later batch, some of no patent, one twice in
// ti.dbf; location names first met in the second half, one found nowhere.
// The NR of every link and every cell of matrix.dbf against the ones made
// here from the inputs.
TEST(GenerationReference, ManyLinksInNoOrderAgainstTheInputs) {
  constexpr int kPatents = 3000, kLinks = 40000, kLocations = 60;
  LinkBench b;
  std::vector<std::string> names;
  for (int i = 1; i <= kLocations; ++i) names.push_back("Place" + std::string(i < 10 ? "000" : "00") + std::to_string(i) + ", US");
  test::write_word_names(b.dir.path(), names);
  std::vector<test::Patent> ti;
  for (int p = 1; p <= kPatents; ++p) ti.push_back({"P" + std::to_string(p), "1"});
  ti.push_back({"P7", "1"});  // the first P7 in PATNR order is record 7
  test::write_ti(b.dir.path(), ti);
  std::mt19937 rng(11);
  std::uniform_int_distribution<int> patent(1, kPatents + 200);  // beyond: no such patent
  std::vector<test::Link> links;
  std::vector<int> patent_of, place_of;  // -1: found nowhere
  for (int k = 0; k < kLinks; ++k) {
    const int p = patent(rng);
    const int place = k % 97 == 0 ? -1 : std::uniform_int_distribution<int>(0, k < kLinks / 2 ? 29 : kLocations - 1)(rng);
    links.push_back({"P" + std::to_string(p), place < 0 ? "Nowhere" : names[static_cast<std::size_t>(place)].substr(0, 9),
                     "", "US"});
    patent_of.push_back(p);
    place_of.push_back(place);
  }
  test::write_temp2(b.dir.path(), links);
  generate_links(b.run);

  std::vector<std::vector<long>> counts(kPatents + 1, std::vector<long>(kLocations, 0));
  const test::DbfContents temp2 = read_dbf(b / "temp2.dbf");
  ASSERT_EQ(temp2.rows.size(), static_cast<std::size_t>(kLinks));
  int wrong = 0;
  for (int k = 0; k < kLinks; ++k) {
    const int p = patent_of[static_cast<std::size_t>(k)];
    std::string nr = p <= kPatents ? "n" + std::to_string(p) : "";
    nr.resize(8, ' ');
    if (temp2.rows[static_cast<std::size_t>(k)].values[1] != nr && ++wrong <= 5)
      ADD_FAILURE() << "link " << k + 1 << " NR '" << temp2.rows[static_cast<std::size_t>(k)].values[1] << "'";
    const int place = place_of[static_cast<std::size_t>(k)];
    if (p <= kPatents && place >= 0) ++counts[static_cast<std::size_t>(p - 1)][static_cast<std::size_t>(place)];
  }
  RawTable m(b / "matrix.dbf");
  ASSERT_EQ(m.count, static_cast<std::uint32_t>(kPatents + 1));
  ASSERT_EQ(m.fields, static_cast<std::size_t>(kLocations));
  long total = 0;
  for (std::uint32_t r = 0; r < m.count; ++r)
    for (std::size_t j = 0; j < m.fields; ++j) {
      total += m.value(r, j);
      if (m.value(r, j) != counts[r][j] && ++wrong <= 10)
        ADD_FAILURE() << "patent " << r + 1 << " location " << j + 1 << ": " << m.value(r, j) << " not " << counts[r][j];
    }
  EXPECT_EQ(wrong, 0);
  EXPECT_GT(total, kLinks * 8 / 10);
}

}  // namespace
}  // namespace kestrin
