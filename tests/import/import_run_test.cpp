// kestrin-import end to end: a hand-made CSV of 25 links becomes a folder,
// kestrin runs there with the links generated, and every table, layer and
// the link matrix is held to counts worked out by hand below. Perl XBase
// reads the tables as another tool would.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/dbf_fixture.h"
#include "support/test_support.h"

namespace kestrin::test {
namespace {

namespace fs = std::filesystem;

// Twelve patents; the three most cited (P01, P02, P03) are the top-cited
// ones of a run at 25% (ROUND(12 * 25 / 100) = 3).
const char kPatents[] =
    "patent_id,citations\n"
    "P01,10\nP02,8\nP03,7\nP04,5\nP05,4\nP06,3\nP07,2\nP08,1\nP09,0\nP10,0\nP11,6\nP12,1\n";

// Eight towns of six countries: a state code (Austin TX), a quoted place
// with a comma (Washington, D.C.), UTF-8 names, a patent with four towns
// (P06), a patent twice in one town (P02 in Munich, P10 in Tokyo), towns
// with several patents. Munich has one row with other coordinates (the
// most frequent pair wins), Tokyo one without any.
const char kLinks[] =
    "patent_id,city,state,country,latitude,longitude\r\n"
    "P01,Munich,,DE,48.1372,11.5756\r\n"
    "P01,Berlin,,DE,52.52,13.405\r\n"
    "P02,Munich,,DE,48.1372,11.5756\r\n"
    "P02,Munich,,DE,48.1375,11.576\r\n"
    "P02,Paris,,FR,48.8566,2.3522\r\n"
    "P03,Paris,,fr,48.8566,2.3522\r\n"
    "P04,Austin,TX,US,30.2672,-97.7431\r\n"
    "P04,\"Washington, D.C.\",,US,38.9072,-77.0369\r\n"
    "P05,Austin,US-TX,US,30.2672,-97.7431\r\n"
    "P06,Tokyo,,JP,35.6762,139.6503\r\n"
    "P06,Munich,,DE,48.1372,11.5756\r\n"
    "P06,Z\xC3\xBCrich,,CH,47.3769,8.5417\r\n"
    "P06,S\xC3\xA3o Paulo,,BR,-23.5505,-46.6333\r\n"
    "P07,Tokyo,,JP,35.6762,139.6503\r\n"
    "P08,Berlin,,DE,52.52,13.405\r\n"
    "P08,Paris,,FR,48.8566,2.3522\r\n"
    "P09,Z\xC3\xBCrich,,CH,47.3769,8.5417\r\n"
    "P10,Tokyo,,JP,35.6762,139.6503\r\n"
    "P10,Tokyo,,JP,,\r\n"
    "P11,\"Washington, D.C.\",,US,38.9072,-77.0369\r\n"
    "P11,Berlin,,DE,52.52,13.405\r\n"
    "P11,Munich,,DE,48.1372,11.5756\r\n"
    "P12,Berlin,,DE,52.52,13.405\r\n"
    "P12,Z\xC3\xBCrich,,CH,47.3769,8.5417\r\n"
    "P12,Paris,,FR,48.8566,2.3522\r\n";

// The towns in words.dbf order (by the bytes of the name), with what the
// rows give by hand. Links per patent: P01 2, P02 3, P03 1, P04 2, P05 1,
// P06 4, P07 1, P08 2, P09 1, P10 2, P11 3, P12 3. The fractional count
// sums 1 / (links of the patent) over the town's links:
//   Austin TX     P04 1/2 + P05 1                      = 1.5
//   Berlin        P01 1/2 + P08 1/2 + P11 1/3 + P12 1/3 = 1.66667
//   Munich        P01 1/2 + P02 2/3 + P06 1/4 + P11 1/3 = 1.75
//   Paris         P02 1/3 + P03 1 + P08 1/2 + P12 1/3   = 2.16667
//   Sao Paulo     P06 1/4                              = 0.25
//   Tokyo         P06 1/4 + P07 1 + P10 2/2            = 2.25
//   Washington    P04 1/2 + P11 1/3                    = 0.83333
//   Zurich        P06 1/4 + P09 1 + P12 1/3            = 1.58333
// (they add up to the 12 patents). Observed: links to P01, P02, P03.
struct Town {
  const char* name;        // WORD
  const char* short_name;  // before the first ", "
  const char* lat;
  const char* lon;
  const char* fractional;
  int patents;
  int links;
  int observed;
  const char* state;
  const char* country;
};
const Town kTowns[] = {
    {"Austin TX, US", "Austin TX", "30.26720", "-97.74310", "1.50000", 2, 2, 0, "TX", "US"},
    {"Berlin, DE", "Berlin", "52.52000", "13.40500", "1.66667", 4, 4, 1, "", "DE"},
    {"Munich, DE", "Munich", "48.13720", "11.57560", "1.75000", 4, 5, 3, "", "DE"},
    {"Paris, FR", "Paris", "48.85660", "2.35220", "2.16667", 4, 4, 2, "", "FR"},
    {"S\xC3\xA3o Paulo, BR", "S\xC3\xA3o Paulo", "-23.55050", "-46.63330", "0.25000", 1, 1, 0, "", "BR"},
    {"Tokyo, JP", "Tokyo", "35.67620", "139.65030", "2.25000", 3, 4, 0, "", "JP"},
    {"Washington, D.C., US", "Washington", "38.90720", "-77.03690", "0.83333", 2, 2, 0, "", "US"},
    {"Z\xC3\xBCrich, CH", "Z\xC3\xBCrich", "47.37690", "8.54170", "1.58333", 3, 3, 0, "", "CH"},
};
constexpr int kTownCount = 8;

// The link matrix by hand: each patent adds (its links in A) x (its links in
// B) to the cell of A and B. P01 M-B; P02 M-P twice; P04 A-W; P06 T, M, Z,
// S pairwise; P08 B-P; P11 W, B, M pairwise; P12 B, Z, P pairwise.
const int kMatrix[kTownCount][kTownCount] = {
    // A  B  M  P  S  T  W  Z
    {0, 0, 0, 0, 0, 0, 1, 0},  // Austin TX
    {0, 0, 2, 2, 0, 0, 1, 1},  // Berlin
    {0, 2, 0, 2, 1, 1, 1, 1},  // Munich
    {0, 2, 2, 0, 0, 0, 0, 1},  // Paris
    {0, 0, 1, 0, 0, 1, 0, 1},  // Sao Paulo
    {0, 0, 1, 0, 1, 0, 0, 1},  // Tokyo
    {1, 1, 1, 0, 0, 0, 0, 0},  // Washington
    {0, 1, 1, 1, 1, 1, 0, 0},  // Zurich
};

Result import(const fs::path& dir, const std::vector<std::string>& args) {
  std::vector<std::string> argv = {KESTRIN_IMPORT_BINARY};
  argv.insert(argv.end(), args.begin(), args.end());
  return run_program(argv, dir, "");
}

void write_inputs(const fs::path& dir) {
  write_file(dir / "links.csv", kLinks);
  write_file(dir / "patents.csv", kPatents);
}

// The bytes of a table as the fixture writer lays it out, with the date of
// `actual` (the day the import ran).
std::string expected_table(const fs::path& actual, const std::vector<Col>& cols,
                           const std::vector<Row>& rows) {
  const fs::path scratch = actual.parent_path() / "expected.dbf";
  write_dbf(scratch, cols, rows);
  std::string bytes = read_file(scratch);
  fs::remove(scratch);
  const std::string got = read_file(actual);
  if (got.size() >= 4) bytes.replace(1, 3, got.substr(1, 3));
  return bytes;
}

std::string n(int recno) {
  return "n" + std::to_string(recno);
}

std::string comma_to_semicolon(std::string s) {
  for (char& c : s)
    if (c == ',') c = ';';
  return s;
}

// LOG(PATCOUNT + 1) with two decimals, for the counts of these towns.
std::string size_text(int patents) {
  static const std::map<int, std::string> kLog = {{1, "0.69"}, {2, "1.10"}, {3, "1.39"}, {4, "1.61"}};
  return kLog.at(patents);
}

std::string lines(const std::vector<std::string>& l) {
  std::string s;
  for (std::size_t i = 0; i < l.size(); ++i) s += (i ? "\r\n" : "") + l[i];
  return s;
}

const char kHeader[] = "type,latitude,longitude,name,desc,color,n,width,end_track";

std::string waypoint(const Town& t, const std::string& desc, const std::string& colour) {
  const std::string name = comma_to_semicolon(t.name);
  return std::string("W,") + t.lat + "," + t.lon + "," + name + "," + desc + "," + colour + "," +
         size_text(t.patents) + ",,";
}

TEST(ImportRun, TablesHoldTheRowsExactly) {
  TempDir dir;
  write_inputs(dir.path());
  const Result r = import(dir.path(), {"links.csv", "patents.csv", "out"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err,
            "kestrin-import: read patents.csv: 12 rows, 0 left out; links.csv: 25 rows, 0 left out\n"
            "kestrin-import: wrote in out: ti.dbf 12 patents, temp2.dbf 25 links, words.dbf 8 locations, "
            "geo.txt 8 locations with coordinates\n"
            "kestrin-import: citation counts from patents.csv\n");
  const fs::path out = dir / "out";

  const int tc[] = {10, 8, 7, 5, 4, 3, 2, 1, 0, 0, 6, 1};
  std::vector<Row> ti;
  for (int i = 0; i < 12; ++i) {
    char id[8];
    std::snprintf(id, sizeof id, "P%02d", i + 1);
    ti.push_back(Row{{id, n(i + 1), std::to_string(tc[i])}});
  }
  EXPECT_EQ(read_file(out / "ti.dbf"),
            expected_table(out / "ti.dbf", {{"PATNR", 'C', 3}, {"NR", 'C', 3}, {"TC", 'N', 2}}, ti));

  // temp2.dbf: the rows in file order, CITY the whole name.
  std::vector<Row> temp2;
  std::istringstream rows(kLinks);
  std::string line;
  std::getline(rows, line);
  while (std::getline(rows, line)) {
    const std::string patent = line.substr(0, 3);
    const int number = std::stoi(patent.substr(1));
    std::string place = line.substr(4, line.find(',', line[4] == '"' ? line.find('"', 5) : 4) - 4);
    if (place[0] == '"') place = place.substr(1, place.size() - 2);
    const Town* town = nullptr;
    for (const Town& t : kTowns)
      if (std::string(t.name).rfind(place, 0) == 0) town = &t;
    ASSERT_NE(town, nullptr) << place;
    temp2.push_back(Row{{patent, n(number), town->name, town->state, town->country}});
  }
  EXPECT_EQ(
      read_file(out / "temp2.dbf"),
      expected_table(
          out / "temp2.dbf",
          {{"PATNR", 'C', 3}, {"NR", 'C', 3}, {"CITY", 'C', 20}, {"STATE", 'C', 2}, {"COUNTRY", 'C', 2}},
          temp2));

  std::vector<Row> words;
  std::string geo = "latitude,longitude,name\r\n";
  for (int i = 0; i < kTownCount; ++i) {
    const Town& t = kTowns[i];
    words.push_back(Row{{t.name, "v" + std::to_string(i + 1), t.fractional, std::to_string(t.patents),
                         std::to_string(t.links)}});
    geo += std::string(t.lat) + "," + t.lon + ",\"" + t.name + "\"\r\n";
  }
  EXPECT_EQ(read_file(out / "words.dbf"), expected_table(out / "words.dbf",
                                                         {{"WORD", 'C', 20},
                                                          {"VARNAME", 'C', 2},
                                                          {"FWORDCOUNT", 'N', 7, 5},
                                                          {"PATCOUNT", 'N', 1},
                                                          {"WORDCOUNT", 'N', 1}},
                                                         words));
  EXPECT_EQ(read_file(out / "geo.txt"), geo);
  for (const char* leftover : {"ti.dbf.new", "temp2.dbf.new", "words.dbf.new", "geo.txt.new"})
    EXPECT_FALSE(fs::exists(out / leftover)) << leftover;
}

TEST(ImportRun, KestrinRunWithLinksGeneratedGivesTheHandCounts) {
  TempDir dir;
  write_inputs(dir.path());
  ASSERT_EQ(import(dir.path(), {"links.csv", "patents.csv", "out"}).status, 0);
  const fs::path out = dir / "out";
  const Result run = run_program({KESTRIN_BINARY}, out, "\r\ry");
  ASSERT_EQ(run.status, 0) << run.err;

  // The link matrix, diagonal 0, as coocc.txt exports it.
  std::string coocc;
  for (const auto& row : kMatrix) {
    for (int j = 0; j < kTownCount; ++j) coocc += (j ? "," : "") + std::to_string(row[j]);
    coocc += "\r\n";
  }
  EXPECT_EQ(read_file(out / "coocc.txt"), coocc);

  // network.txt: one pair of trackpoint lines per linked pair, weights as
  // in the matrix.
  std::string network = read_file(out / "network.txt");
  ASSERT_FALSE(network.empty());
  ASSERT_EQ(network.back(), '\x1A');
  network.pop_back();
  std::set<std::string> pairs, expected_pairs;
  for (int i = 0; i < kTownCount; ++i)
    for (int j = i + 1; j < kTownCount; ++j)
      if (kMatrix[i][j] > 0)
        expected_pairs.insert(std::string(kTowns[i].short_name) + "|" + kTowns[j].short_name + "|" +
                              std::to_string(kMatrix[i][j]));
  std::istringstream tracks(network);
  std::string line;
  while (std::getline(tracks, line)) {
    if (line.rfind("T,", 0) != 0) continue;
    std::vector<std::string> col;
    std::istringstream cells(line);
    for (std::string c; std::getline(cells, c, ',');) col.push_back(c);
    ASSERT_GE(col.size(), 5u) << line;
    const std::size_t cut = col[3].find("---");
    ASSERT_NE(cut, std::string::npos) << line;
    std::string a = col[3].substr(0, cut), b = col[3].substr(cut + 3);
    int ia = -1, ib = -1;
    for (int k = 0; k < kTownCount; ++k) {
      if (a == kTowns[k].short_name) ia = k;
      if (b == kTowns[k].short_name) ib = k;
    }
    ASSERT_TRUE(ia >= 0 && ib >= 0) << line;
    if (ia > ib) std::swap(a, b);
    pairs.insert(a + "|" + b + "|" + col[4].substr(std::string("weight = ").size()));
  }
  EXPECT_EQ(pairs, expected_pairs);

  // Percentile layers. PERCENTILE by the fractional counts (8 towns):
  // Sao Paulo 0, Washington 12.5, Austin 25, Zurich 37.5, Berlin 50, Munich
  // 62.5, Paris 75, Tokyo 87.5; IPERC by the links: Sao Paulo 0, Austin and
  // Washington 12.5, Zurich 37.5, Berlin, Paris and Tokyo 50, Munich 87.5.
  const char* percentile_class[] = {"blue bottom-50%", "cyan top-50%",    "cyan top-50%",
                                    "orange top-25%",  "blue bottom-50%", "orange top-25%",
                                    "blue bottom-50%", "blue bottom-50%"};
  const char* iperc_class[] = {"blue bottom-50%", "cyan top-50%", "orange top-25%",  "cyan top-50%",
                               "blue bottom-50%", "cyan top-50%", "blue bottom-50%", "blue bottom-50%"};
  for (const auto& [file, classes] :
       {std::pair{"patents.txt", percentile_class}, std::pair{"ipatents.txt", iperc_class}}) {
    std::vector<std::string> l = {kHeader};
    for (int i = 0; i < kTownCount; ++i) {
      const Town& t = kTowns[i];
      const std::string cls = classes[i];
      const std::string colour = cls.substr(0, cls.find(' '));
      const std::string label = cls.substr(cls.find(' '));
      l.push_back(
          waypoint(t, "N = " + std::to_string(t.patents) + ";" + comma_to_semicolon(t.name) + label, colour));
    }
    EXPECT_EQ(read_file(out / file), lines(l) + network) << file;
  }

  // Z-test layers, by descending count (equal counts in record order).
  // First pass, E = fractional * 25 / 100 stored with 3 decimals, shown
  // with one: Tokyo 0.563, Paris 0.542, Munich 0.438, Berlin 0.417, Zurich
  // 0.396, Austin 0.375, Washington 0.208, Sao Paulo 0.063. Every E is below
  // 5, so the colour follows the sign of z alone.
  struct ZLine {
    int town;
    const char* obs;
    const char* exp;
    const char* colour;
  };
  const ZLine first[] = {{5, "0.0", "0.6", "OrangeRed"}, {3, "2.0", "0.5", "LimeGreen"},
                         {2, "3.0", "0.4", "LimeGreen"}, {1, "1.0", "0.4", "LimeGreen"},
                         {7, "0.0", "0.4", "OrangeRed"}, {0, "0.0", "0.4", "OrangeRed"},
                         {6, "0.0", "0.2", "OrangeRed"}, {4, "0.0", "0.1", "OrangeRed"}};
  // Second pass, E = links * 25 / 100; Berlin's O equals its E (1 of 4): z
  // is 0, Grey.
  const ZLine second[] = {{2, "3", "1.3", "LimeGreen"}, {1, "1", "1.0", "Grey"},
                          {3, "2", "1.0", "LimeGreen"}, {5, "0", "1.0", "OrangeRed"},
                          {7, "0", "0.8", "OrangeRed"}, {0, "0", "0.5", "OrangeRed"},
                          {6, "0", "0.5", "OrangeRed"}, {4, "0", "0.3", "OrangeRed"}};
  for (const auto& [file, passes] : {std::pair{"ztest.txt", first}, std::pair{"iztest.txt", second}}) {
    std::vector<std::string> l = {kHeader};
    for (int k = 0; k < kTownCount; ++k) {
      const ZLine& z = passes[k];
      const Town& t = kTowns[z.town];
      ASSERT_EQ(kTowns[z.town].observed, std::stoi(z.obs)) << t.name;
      l.push_back(waypoint(
          t,
          "N of patents = " + std::to_string(t.patents) + "; top-25% (obs/exp)=(" + z.obs + "/" + z.exp + ")",
          z.colour));
    }
    EXPECT_EQ(read_file(out / file), lines(l) + network) << file;
  }
}

// With --geocode, geo.txt comes from kestrin-geocode's gazetteer: the same
// bytes and report as kestrin-geocode gives on the words.dbf written, a
// name not found with empty coordinates (exit 2), and kestrin places the
// towns found.
TEST(ImportRun, GeocodeWritesTheGeocodersGeoTxtAndReport) {
  TempDir dir;
  write_file(dir / "links.csv",
             "patent_id,city,state,country,latitude,longitude\n"
             "P1,Munich,,DE,1,1\nP1,Austin,TX,US,1,1\nP2,Munich,,DE,1,1\nP3,Atlantis,,XX,,\n");
  const Result r = import(dir.path(), {"--geocode", "links.csv", "out"});
  EXPECT_EQ(r.status, 2) << r.err;
  const fs::path out = dir / "out";
  const fs::path alone = dir / "alone";
  fs::create_directory(alone);
  fs::copy_file(out / "words.dbf", alone / "words.dbf");
  const Result g = run_program({KESTRIN_GEOCODE_BINARY, "alone"}, dir.path(), "");
  ASSERT_EQ(g.status, 2) << g.err;
  const std::string geo = read_file(out / "geo.txt");
  EXPECT_EQ(geo, read_file(alone / "geo.txt"));

  std::string report;
  std::istringstream lines(g.err);
  for (std::string line; std::getline(lines, line);) report += "kestrin-import: geocode: " + line + "\n";
  EXPECT_EQ(
      r.err,
      "kestrin-import: read links.csv: 4 rows, 0 left out\n"
      "kestrin-import: wrote in out: ti.dbf 3 patents, temp2.dbf 4 links, words.dbf 3 locations, "
      "geo.txt 2 locations with coordinates and 1 without\n"
      "kestrin-import: no citation counts given (no PATENTS table, no citations column in links.csv): every "
      "patent counts 0 citations\n"
      "kestrin-import: the coordinates of links.csv are not used (--geocode)\n" +
          report);

  // The gazetteer's Munich, not the rows' 1,1; Atlantis has none.
  std::istringstream geo_lines(geo);
  std::vector<std::string> l;
  for (std::string line; std::getline(geo_lines, line);) l.push_back(line);
  ASSERT_EQ(l.size(), 4u) << geo;
  EXPECT_EQ(l[1], ",,\"Atlantis, XX\"\r");
  EXPECT_NEAR(std::stod(l[3]), 48.14, 0.05) << l[3];
  EXPECT_NEAR(std::stod(l[3].substr(l[3].find(',') + 1)), 11.58, 0.05) << l[3];
  EXPECT_EQ(l[3].substr(l[3].find(",\"")), ",\"Munich, DE\"\r");

  const Result run = run_program({KESTRIN_BINARY}, out, "\r\r");
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.err.find("geo.txt      2 locations with coordinates, 1 without\n"), std::string::npos)
      << run.err;
  const std::string patents = read_file(out / "patents.txt");
  for (int k : {2, 3}) {
    const std::string coordinates = l[k].substr(0, l[k].find(",\""));
    EXPECT_NE(patents.find("\r\nW," + coordinates + ","), std::string::npos) << coordinates << "\n"
                                                                             << patents;
  }
}

TEST(ImportRun, PerlXBaseReadsTheTables) {
  if (!have_perl_xbase()) GTEST_SKIP() << "Perl XBase (libdbd-xbase-perl) is not installed";
  TempDir dir;
  write_inputs(dir.path());
  ASSERT_EQ(import(dir.path(), {"links.csv", "patents.csv"}).status, 0);
  std::string words;
  for (int i = 0; i < kTownCount; ++i) {
    const Town& t = kTowns[i];
    std::string fractional = t.fractional;  // XBase gives the value, without trailing zeros
    while (fractional.back() == '0') fractional.pop_back();
    if (fractional.back() == '.') fractional.pop_back();
    words += std::string("0|") + t.name + "|v" + std::to_string(i + 1) + "|" + fractional + "|" +
             std::to_string(t.patents) + "|" + std::to_string(t.links) + "\n";
  }
  EXPECT_EQ(perl_dbf_rows(dir / "words.dbf"), words);
  const std::string ti = perl_dbf_rows(dir / "ti.dbf");
  EXPECT_EQ(ti.substr(0, ti.find('\n', ti.find('\n') + 1) + 1), "0|P01|n1|10\n0|P02|n2|8\n");
  const std::string temp2 = perl_dbf_rows(dir / "temp2.dbf");
  EXPECT_NE(temp2.find("0|P04|n4|Austin TX, US|TX|US\n0|P04|n4|Washington, D.C., US||US\n"),
            std::string::npos)
      << temp2;
  EXPECT_EQ(std::count(temp2.begin(), temp2.end(), '\n'), 25);
}

}  // namespace
}  // namespace kestrin::test
