// The town network read from a run's tables: which towns geo.dbf places,
// which cells of the link matrix are links, the names by the text rule, and
// what a missing or wrong table tells.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "doubles/scripted_choices.h"
#include "export/town_network.h"
#include "support/dbf_fixture.h"
#include "support/test_support.h"
#include "tables/dbf_file.h"

namespace kestrin::exports {
namespace {

namespace fs = std::filesystem;
using test::Col;
using test::Row;
using test::TempDir;
using test::write_dbf;

// words.dbf with WORD C(width) and the three counts.
void write_words(const fs::path& dir, const std::vector<std::string>& names, int width = 80) {
  // The counts are derived from the record's place n, counted from 1: PATCOUNT n, FWORDCOUNT 0.n
  // and WORDCOUNT 2n. Record 3 thus has 3, 0.30000 and 6, and a test can tell from the counts
  // which record a town came from. This holds up to nine names; the tenth would get 0.10, the same
  // value as the first.
  std::vector<Row> rows;
  for (std::size_t i = 0; i < names.size(); ++i) {
    const std::string n = std::to_string(i + 1);
    rows.push_back({{names[i], "v" + n, "0." + n, n, std::to_string(2 * (i + 1))}});
  }
  write_dbf(dir / "words.dbf",
            {{"WORD", 'C', width},
             {"VARNAME", 'C', 8},
             {"FWORDCOUNT", 'N', 10, 5},
             {"PATCOUNT", 'N', 6},
             {"WORDCOUNT", 'N', 6}},
            rows);
}

// The coordinates are text, so that a test decides the digits that are written. The flag deleted
// marks the record as deleted in the table.
struct Place {
  std::string word, latitude, longitude;
  bool deleted = false;
};

// The fields of the table stand in another order than the members of Place, so each row is put
// together by hand.
void write_geo(const fs::path& dir, const std::vector<Place>& places) {
  std::vector<Row> rows;
  for (const Place& p : places) rows.push_back({{p.latitude, p.longitude, p.word}, p.deleted});
  write_dbf(dir / "geo.dbf", {{"LATIT", 'N', 10, 5}, {"LONGIT", 'N', 10, 5}, {"WORD", 'C', 80}}, rows);
}

// coocc.dbf with fields V1..Vn N(6) (or the columns given) and these rows.
void write_matrix(const fs::path& dir, const std::vector<std::vector<std::string>>& rows,
                  std::vector<Col> cols = {}) {
  // Without given columns, the first row decides how many there are, and no rows means no columns.
  // A test that passes its own columns has to order the cells of each row to suit them.
  if (cols.empty())
    for (std::size_t j = 0; j < (rows.empty() ? 0 : rows[0].size()); ++j)
      cols.push_back({"V" + std::to_string(j + 1), 'N', 6});
  std::vector<Row> r;
  for (const auto& cells : rows) r.push_back({cells});
  write_dbf(dir / "coocc.dbf", cols, r);
}

// Reads the network with an ErrorReport whose questions go to a scripted double, and checks that
// none was asked: a problem has to come back in the result and not as a dialogue.
NetworkRead read(const fs::path& dir, const Encoding& encoding = Encoding::windows_1252()) {
  ScriptedChoices choices;
  ErrorReport errors(choices);
  NetworkRead r = read_town_network(dir, encoding, errors);
  EXPECT_TRUE(choices.asked().empty());
  return r;
}

// "1-3:2 1-5:1": the links by town numbers.
std::string links_of(const TownNetwork& net) {
  // A link's from and to are positions in net.towns, not town numbers. When towns are left out the
  // two differ: with towns 1, 3 and 5, the positions 0 and 1 print as 1-3.
  std::string s;
  for (const Link& l : net.links)
    s += (s.empty() ? "" : " ") + std::to_string(net.towns[l.from].number) + "-" +
         std::to_string(net.towns[l.to].number) + ":" + l.weight;
  return s;
}

// Five words records, of which geo.dbf places three. Those keep their record numbers 1, 3 and 5,
// which are also their rows and columns in the matrix, and the order of words.dbf, not that of
// geo.dbf.
TEST(TownNetwork, TownsAreTheWordsRecordsThatGeoPlaces) {
  TempDir dir;
  // WORD narrower than geo.dbf's: the tie compares over the shorter width.
  write_words(dir.path(), {"Paris, FR", "Paris, FRANCE", "Essen, DE", "Koeln, DE", "Rome, IT"}, 40);
  // "Paris, FRANCE" has no line here and must not be placed by "Paris, FR", although it begins
  // with the same letters.
  write_geo(dir.path(), {{"Essen, DE", "51.45", "7.0131", true},  // marked records place towns too
                         {"Paris, FR", "48.85661", "2.35222"},
                         {"Sydney, AU", "-33.86882", "151.20930"},  // no town of the network
                         {"Paris, FR", "1", "1"},                   // a second line: the first one counts
                         {"Rome, IT", "41.9", "-0.125"}});
  // The 7 belongs to town 2 and the 3 to towns 3 and 4; towns 2 and 4 are not placed, so both
  // cells drop out. The cell for towns 3 and 5 is 0. What remains is the 2 between towns 1 and 3
  // and the 1 between towns 1 and 5.
  write_matrix(dir.path(), {{"9", "7", "2", "0", "1"},
                            {"7", "0", "0", "0", "0"},
                            {"2", "0", "0", "3", "0"},
                            {"0", "0", "3", "0", "0"},
                            {"1", "0", "0", "0", "0"}});
  const NetworkRead r = read(dir.path());
  // Checked before the optional is dereferenced below; on failure the reader's own problem text is
  // shown.
  ASSERT_TRUE(r.network) << r.problem;
  const TownNetwork& net = *r.network;
  ASSERT_EQ(net.towns.size(), 3u);
  // The texts show the decimals of the table's fields, not those the test typed: 51.45 in a field
  // with five decimals is read as 51.45000.
  const struct {
    std::uint32_t number;
    const char *name, *latitude, *longitude, *patents, *fractional, *whole;
  } expected[] = {{1, "Paris, FR", "48.85661", "2.35222", "1", "0.10000", "2"},
                  {3, "Essen, DE", "51.45000", "7.01310", "3", "0.30000", "6"},
                  {5, "Rome, IT", "41.90000", "-0.12500", "5", "0.50000", "10"}};
  for (std::size_t i = 0; i < 3; ++i) {
    const Town& t = net.towns[i];
    EXPECT_EQ(t.number, expected[i].number);
    EXPECT_EQ(t.name, expected[i].name);
    EXPECT_EQ(t.latitude, expected[i].latitude);
    EXPECT_EQ(t.longitude, expected[i].longitude);
    // The numeric coordinates have to agree with the texts beside them.
    EXPECT_DOUBLE_EQ(t.lat, std::stod(expected[i].latitude));
    EXPECT_DOUBLE_EQ(t.lon, std::stod(expected[i].longitude));
    EXPECT_EQ(t.patents, expected[i].patents);
    EXPECT_EQ(t.fractional, expected[i].fractional);
    EXPECT_EQ(t.whole, expected[i].whole);
  }
  // The diagonal, the towns geo.dbf does not place and a 0 are no links.
  EXPECT_EQ(links_of(net), "1-3:2 1-5:1");
  // Both are true for this table, whose PATCOUNT and WORDCOUNT fields have no decimals.
  EXPECT_TRUE(net.whole_patents);
  EXPECT_TRUE(net.whole_counts);
}

// Each case writes one matrix for the same three placed towns and compares the links as text.
// Weights keep the decimals of their field, so 2.50 does not become 2.5.
TEST(TownNetwork, LinksAreThePositiveCellsOfTheUpperHalf) {
  const std::vector<std::string> names = {"A, XX", "B, XX", "C, XX"};
  struct Case {
    const char* what;
    // Left empty, write_matrix makes V1, V2 and so on from the first row.
    std::vector<Col> cols;
    // A missing third row costs nothing, because its cells left of the diagonal are not read. A
    // missing column V3 loses both links to town 3. With the columns ordered V3, V1, V2, the first
    // row "1", "0", "4" means 1 for town 3 and 4 for town 2.
    std::vector<std::vector<std::string>> rows;
    std::string links;
  } cases[] = {
      {"symmetric", {}, {{"0", "4", "1"}, {"4", "0", "2"}, {"1", "2", "0"}}, "1-2:4 1-3:1 2-3:2"},
      {"the lower half is not read", {}, {{"0", "0", "0"}, {"4", "0", "0"}, {"1", "2", "0"}}, ""},
      {"negative and blank cells", {}, {{"0", "-4", ""}, {"-4", "0", "2"}, {"", "2", "0"}}, "2-3:2"},
      {"fewer rows than towns", {}, {{"0", "4", "1"}, {"4", "0", "2"}}, "1-2:4 1-3:1 2-3:2"},
      {"fewer columns than towns",
       {{"V1", 'N', 6}, {"V2", 'N', 6}},
       {{"0", "4"}, {"4", "0"}, {"1", "2"}},
       "1-2:4"},
      {"columns found by name, in any order",
       {{"V3", 'N', 6}, {"V1", 'N', 6}, {"V2", 'N', 6}},
       {{"1", "0", "4"}, {"2", "4", "0"}, {"0", "1", "2"}},
       "1-2:4 1-3:1 2-3:2"},
      {"decimals",
       {{"V1", 'N', 8, 2}, {"V2", 'N', 8, 2}, {"V3", 'N', 8, 2}},
       {{"0.00", "2.50", "0.25"}, {"2.50", "0.00", "0.00"}, {"0.25", "0.00", "0.00"}},
       "1-2:2.50 1-3:0.25"},
      {"a column that holds no number",
       {{"V1", 'N', 6}, {"V2", 'C', 6}, {"V3", 'N', 6}},
       {{"0", "4", "1"}, {"4", "0", "2"}, {"1", "2", "0"}},
       "1-3:1 2-3:2"},  // 2-3 is in column V3
  };
  for (const Case& c : cases) {
    TempDir dir;
    write_words(dir.path(), names);
    // Written in reverse, so that towns taken in the order of geo.dbf would give other links.
    write_geo(dir.path(), {{"C, XX", "3", "3"}, {"B, XX", "2", "2"}, {"A, XX", "1", "1"}});
    write_matrix(dir.path(), c.rows, c.cols);
    const NetworkRead r = read(dir.path());
    ASSERT_TRUE(r.network) << c.what << ": " << r.problem;
    EXPECT_EQ(r.network->towns.size(), 3u) << c.what;
    EXPECT_EQ(links_of(*r.network), c.links) << c.what;
  }
}

// One folder is read under three encodings, and only the resulting names differ.
TEST(TownNetwork, NamesAreUtf8ByTheTextRule) {
  // The second name is already valid UTF-8 and stays as it is under each encoding. In the third,
  // the tab and the byte 01 become spaces and the outer spaces are trimmed. The last two hold
  // bytes on which the encodings disagree: 81 is a letter in CP850 but becomes a space under the
  // other two.
  const std::vector<std::string> names = {"Z\xfcrich, CH", "Z\xc3\xbcrich, CH", "  Tab\there\x01, XX  ",
                                          "\x80uro, XX", "Z\x81rich, CH"};
  struct Case {
    // Optional because Encoding::named gives an optional; it is asserted below before it is
    // dereferenced.
    std::optional<Encoding> encoding;
    std::vector<std::string> expected;
  } cases[] = {
      // Windows-1252 leaves 0x81 unassigned: a control, which no network
      // file can hold, and so does Latin-1 with 0x80.
      {Encoding::windows_1252(),
       {"Z\xc3\xbcrich, CH", "Z\xc3\xbcrich, CH", "Tab here , XX", "\xe2\x82\xacuro, XX", "Z rich, CH"}},
      {Encoding::latin_1(),
       {"Z\xc3\xbcrich, CH", "Z\xc3\xbcrich, CH", "Tab here , XX", " uro, XX", "Z rich, CH"}},
      {Encoding::named("CP850"),
       {"Z\xc2\xb3rich, CH", "Z\xc3\xbcrich, CH", "Tab here , XX", "\xc3\x87uro, XX", "Z\xc3\xbcrich, CH"}},
  };
  TempDir dir;
  write_words(dir.path(), names);
  std::vector<Place> places;
  for (const std::string& n : names) places.push_back({n, "1", "2"});
  // The same raw bytes go into both tables, so each name finds its place before any conversion to
  // UTF-8.
  write_geo(dir.path(), places);
  // One cell for five towns is enough, as this test looks at no links.
  write_matrix(dir.path(), {{"0"}});
  for (const Case& c : cases) {
    ASSERT_TRUE(c.encoding);
    const NetworkRead r = read(dir.path(), *c.encoding);
    ASSERT_TRUE(r.network) << r.problem;
    std::vector<std::string> got;
    for (const Town& t : r.network->towns) got.push_back(t.name);
    EXPECT_EQ(got, c.expected) << c.encoding->name();
  }
}

// The first three cases add one table at a time and so fix the order of the checks: words.dbf,
// then geo.dbf, then coocc.dbf. The later ones have all three files, one of them with a wrong
// field or unreadable content.
TEST(TownNetwork, MissingOrWrongTablesTellWhatToDo) {
  // The smallest tables that fit together: one town, its place and a matrix of one cell.
  const auto words = [](const fs::path& d) { write_words(d, {"A, XX"}); };
  const auto geo = [](const fs::path& d) { write_geo(d, {{"A, XX", "1", "1"}}); };
  const auto matrix = [](const fs::path& d) { write_matrix(d, {{"0"}}); };
  struct Case {
    std::function<void(const fs::path&)> make;
    std::string problem;  // "DIR" stands for the folder
  } cases[] = {
      {[](const fs::path&) {},
       "no words.dbf in DIR: the earlier tools of the chain leave it beside ti.dbf and temp2.dbf"},
      {words, "no geo.dbf in DIR: run kestrin there first: it builds the location table"},
      {[&](const fs::path& d) { words(d), geo(d); },
       "no coocc.dbf in DIR: the link matrix comes from a kestrin run that generates the links (answer Y "
       "when it "
       "asks) or from tandrel.exe"},
      {[&](const fs::path& d) {
         // PATCOUNT is the only one of the three count fields left out, and the message has to
         // name it.
         write_dbf(d / "words.dbf", {{"WORD", 'C', 80}, {"FWORDCOUNT", 'N', 10, 5}, {"WORDCOUNT", 'N', 6}},
                   {{{"A, XX", "1", "1"}}});
         geo(d), matrix(d);
       },
       "words.dbf has no number field PATCOUNT: it is not the table a kestrin run leaves"},
      {[&](const fs::path& d) {
         words(d), matrix(d);
         // WORD is present but numeric: a field of the right name and the wrong type counts as
         // missing.
         write_dbf(d / "geo.dbf", {{"LATIT", 'N', 10, 5}, {"LONGIT", 'N', 10, 5}, {"WORD", 'N', 10}}, {});
       },
       "geo.dbf has no text field WORD: it is not the table a kestrin run leaves"},
      {[&](const fs::path& d) {
         words(d), matrix(d);
         // A dBASE header keeps its own length in bytes 8 and 9, low byte first. Here they are the
         // letters b (98) and l (108) of "table", so the length reads as 108 x 256 + 98 = 27746,
         // far beyond the 54 bytes of the text.
         test::write_file(d / "geo.dbf", "not a table at all, just some bytes to fill 32 of them");
       },
       "geo.dbf is not a readable dBASE table (header length 27746 beyond the file's 54 bytes)"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    c.make(dir.path());
    const NetworkRead r = read(dir.path());
    EXPECT_FALSE(r.network);
    std::string problem = c.problem;
    // The folder's name is known only once TempDir has made it, so it is put in here. Just the
    // first DIR is replaced, and messages without one stay as they are.
    if (const std::size_t at = problem.find("DIR"); at != std::string::npos)
      problem.replace(at, 3, dir.path().string());
    EXPECT_EQ(r.problem, problem);
  }

  // A table that a run holds is waited for.
  TempDir dir;
  words(dir.path()), geo(dir.path()), matrix(dir.path());
  // The variable held has to outlive the read below, since it is what keeps coocc.dbf in use.
  DbfFile::Opened held = DbfFile::open(dir / "coocc.dbf");
  // If this open failed, nothing would hold the table and the check below would prove nothing.
  ASSERT_EQ(held.status, OpenStatus::Ok);
  const NetworkRead r = read(dir.path());
  EXPECT_FALSE(r.network);
  EXPECT_EQ(r.problem,
            "coocc.dbf is in use by another program (a kestrin run?); export again once it has ended");
}

}  // namespace
}  // namespace kestrin::exports
