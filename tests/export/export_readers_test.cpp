// What other programs read in the exported files: GDAL's ogrinfo reads each
// GeoJSON file, networkx reads the GEXF, GraphML and Pajek files, and a plain
// TSV reader (Python's csv) the VOSviewer files, on the end-to-end run with
// links, on a generated run checked against its tables, and on towns named
// in Windows-1252 and in UTF-8 with the characters XML must escape.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "sample/sample_data.h"
#include "support/dbf_fixture.h"
#include "support/test_support.h"
#include "text/text_encoding.h"

namespace kestrin::exports {
namespace {

namespace fs = std::filesystem;
using test::read_file;
using test::run_program;
using test::TempDir;
using test::write_file;

const char kOgrinfo[] = "/usr/bin/ogrinfo";
const char kPython[] = "/usr/bin/python3";  // Debian's, which has python3-networkx

bool have_gdal() {
  return fs::exists(kOgrinfo);
}
// Importing the module is the real test: a python3 without networkx counts as not there. The path
// is checked first so that a missing program is never started.
bool have_networkx() {
  return fs::exists(kPython) &&
         run_program({kPython, "-c", "import networkx"}, fs::current_path(), "").status == 0;
}

// With summary true, -so prints the geometry type, feature count and fields; otherwise -q prints
// the features themselves.
test::Result ogrinfo(const fs::path& dir, const std::string& file, bool summary) {
  std::vector<std::string> args = {kOgrinfo, "-ro", "-al", summary ? "-so" : "-q", file};
  return run_program(args, dir, "");
}

// What the readers make of the network files in the current folder: for
// each of GEXF, GraphML and Pajek its node and edge counts and total
// weight, then its nodes and edges as labels and values when `detail`; for
// the VOSviewer files their columns and rows, after checking every row.
const char kReadNetwork[] = R"(
import csv, sys, networkx as nx
detail = sys.argv[1] == "detail"
def total(g):
    return round(sum(w for _, _, w in g.edges(data="weight")), 6)
def show(kind, g, label, values):
    print(kind, g.number_of_nodes(), g.number_of_edges(), total(g))
    if not detail:
        return
    for n, d in sorted(g.nodes(data=True), key=lambda x: label(*x)):
        print(" ", label(n, d), *[d[k] for k in values])
    edges = sorted(sorted([label(u, g.nodes[u]), label(v, g.nodes[v])]) + [w] for u, v, w in g.edges(data="weight"))
    for a, b, w in edges:
        print("  %s -- %s %s" % (a, b, w))
values = ["latitude", "longitude", "patents", "fractional_count", "whole_count"]
show("gexf", nx.read_gexf("network.gexf"), lambda n, d: d["label"], values)
show("graphml", nx.read_graphml("network.graphml"), lambda n, d: d["label"], values)
show("pajek", nx.read_pajek("network.net"), lambda n, d: n, ["x", "y"])
with open("vosviewer-map.txt", newline="", encoding="utf-8") as f:
    rows = list(csv.reader(f, delimiter="\t"))
header, towns = rows[0], rows[1:]
assert all(len(r) == len(header) for r in towns), "map rows"
ids = set(int(r[0]) for r in towns)
for r in towns:
    float(r[2]), float(r[3]), float(r[4]), float(r[5]), float(r[6])
with open("vosviewer-network.txt", newline="", encoding="utf-8") as f:
    links = list(csv.reader(f, delimiter="\t"))
assert all(len(r) == 3 and int(r[0]) in ids and int(r[1]) in ids and float(r[2]) > 0 for r in links), "links"
print("vosviewer", "|".join(header), len(towns), len(links), round(sum(float(r[2]) for r in links), 6))
if detail:
    for r in towns:
        print(" ", r[1])
)";

// The script opens its files by bare name, so it has to run in dir. A file that cannot be parsed
// or a failed assert ends Python with a non-zero status, so callers look at the status first.
// Nodes and edge ends are sorted by label, which keeps the output free of the readers' order; the
// VOSviewer labels stay in file order.
test::Result read_network(const fs::path& dir, bool detail) {
  return run_program({kPython, "-c", kReadNetwork, detail ? "detail" : "counts"}, dir, "");
}

// Void because ASSERT_EQ returns without a value. A failure ends this function alone; the calling
// test carries on with its own checks.
void export_all(const fs::path& dir, std::vector<std::string> more = {}) {
  std::vector<std::string> args = {KESTRIN_EXPORT_BINARY, "all"};
  args.insert(args.end(), more.begin(), more.end());
  const test::Result r = run_program(args, dir, "");
  ASSERT_EQ(r.status, 0) << r.err;
}

const std::vector<std::string> kLayers = {"patents", "ipatents", "ztest", "iztest"};

TEST(ExportReaders, GdalReadsEveryGeoJsonFileOfARunWithLinks) {
  if (!have_gdal()) GTEST_SKIP() << "gdal-bin not installed";
  TempDir dir;
  for (const auto& e : fs::directory_iterator(fs::path(KESTRIN_FIXTURES) / "e2e" / "matrix-given"))
    fs::copy_file(e.path(), dir / e.path().filename().string());
  export_all(dir.path());
  for (const std::string& layer : kLayers) {
    const test::Result r = ogrinfo(dir.path(), layer + ".geojson", true);
    EXPECT_EQ(r.status, 0) << layer;
    EXPECT_EQ(r.err, "") << layer;  // no warning
    // Nine features are the 4 towns and 5 lines of the layer. Points and lines share one file, so
    // GDAL finds no single geometry type and calls it unknown.
    EXPECT_NE(r.out.find("Geometry: Unknown (any)\nFeature Count: 9\n"), std::string::npos) << layer << r.out;
    const bool z = layer.find("ztest") != std::string::npos;
    // GDAL derives the types from the JSON values, so this also pins how numbers are written:
    // observed is a whole number in iztest but a decimal one in ztest.
    const std::string fields =
        std::string("name: String (0.0)\ndesc: String (0.0)\ncolor: String (0.0)\n") +
        "class: String (0.0)\nsize: Real (0.0)\npatents: Integer (0.0)\n" +
        (z ? std::string("observed: ") + (layer == "iztest" ? "Integer" : "Real") +
                 " (0.0)\nexpected: Real (0.0)\nsignificance: Integer (0.0)\n"
           : "") +
        "width: Real (0.0)\nweight: Integer (0.0)\nfrom: String (0.0)\nto: String (0.0)\n";
    EXPECT_NE(r.out.find("Data axis to CRS axis mapping: 2,1\n" + fields), std::string::npos)
        << layer << r.out;
  }
  // Longitude first, latitude second; the properties as the layer has them.
  const test::Result r = ogrinfo(dir.path(), "ztest.geojson", false);
  EXPECT_EQ(r.err, "");
  // Features are numbered from 0, so these are the first and last of the nine, a town and a line.
  // Each block runs unbroken from header to geometry, and a line's property on a town, or the
  // reverse, would break the match.
  for (const char* block : {
           "OGRFeature(ztest):0\n"
           "  name (String) = Paris; FR\n"
           "  desc (String) = N of patents = 4; top-25% (obs/exp)=(1.0/0.8)\n"
           "  color (String) = LimeGreen\n"
           "  class (String) = more than expected, not tested (E < 5)\n"
           "  size (Real) = 1.61\n"
           "  patents (Integer) = 4\n"
           "  observed (Real) = 1\n"
           "  expected (Real) = 0.8\n"
           "  significance (Integer) = 0\n"
           "  POINT (2.35222 48.85661)\n",
           "OGRFeature(ztest):8\n"
           "  name (String) = Jerusalem---Paris\n"
           "  desc (String) = weight = 1\n"
           "  width (Real) = 0.69\n"
           "  weight (Integer) = 1\n"
           "  from (String) = Jerusalem\n"
           "  to (String) = Paris\n"
           "  LINESTRING (35.21371 31.76832,2.35222 48.85661)\n",
       })
    EXPECT_NE(r.out.find(block), std::string::npos) << block << "\nin\n" << r.out;
}

TEST(ExportReaders, NetworkxAndATsvReaderReadTheNetworkOfARunWithLinks) {
  if (!have_networkx()) GTEST_SKIP() << "python3-networkx not installed";
  TempDir dir;
  for (const auto& e : fs::directory_iterator(fs::path(KESTRIN_FIXTURES) / "e2e" / "matrix-given"))
    fs::copy_file(e.path(), dir / e.path().filename().string());
  export_all(dir.path());
  const test::Result r = read_network(dir.path(), true);
  ASSERT_EQ(r.status, 0) << r.err;
  // The towns of words.dbf that geo.dbf places (not Paris, FRANCE), their
  // counts, and the links of coocc.dbf between them.
  const std::string towns =
      "  Amsterdam, NL 52.37022 4.89517 2 0.83333 2\n"
      "  Hillview NY, US 41.25 -73.5 2 0.66667 2\n"
      "  Jerusalem, IL 31.76832 35.21371 1 0.5 1\n"
      "  Lakeside, US 40.5 -74.25 3 2.0 4\n"
      "  Paris, FR 48.85661 2.35222 4 3.0 5\n";
  // The script puts the labels of each pair in order. The weights add up to 1 + 1 + 2 + 4 + 1 = 9,
  // the total in the count lines below.
  const std::string links =
      "  Amsterdam, NL -- Hillview NY, US 1.0\n"
      "  Amsterdam, NL -- Lakeside, US 1.0\n"
      "  Amsterdam, NL -- Paris, FR 2.0\n"
      "  Hillview NY, US -- Lakeside, US 4.0\n"
      "  Jerusalem, IL -- Paris, FR 1.0\n";
  // Pajek's positions lie in the unit square, the wider axis filling 0.05 to 0.95 and the other
  // centred at the same scale. Longitudes run from -74.25 to 35.21371, so Amsterdam gets 0.05 +
  // 0.9 * 79.14517 / 109.46371 = 0.7007. y grows southwards: Amsterdam, the northernmost town, has
  // the smallest, 0.4153, and Jerusalem the largest, 0.5847.
  EXPECT_EQ(
      r.out,
      "gexf 5 5 9.0\n" + towns + links + "graphml 5 5 9.0\n" + towns + links +
          "pajek 5 5 9.0\n"
          "  Amsterdam, NL 0.7007 0.4153\n"
          "  Hillview NY, US 0.0562 0.5067\n"
          "  Jerusalem, IL 0.95 0.5847\n"
          "  Lakeside, US 0.05 0.5129\n"
          "  Paris, FR 0.6798 0.4442\n" +
          links +
          "vosviewer id|label|x|y|weight<Patents>|weight<Fractional count>|weight<Whole count> 5 5 9.0\n"
          "  Paris, FR\n  Amsterdam, NL\n  Hillview NY, US\n  Jerusalem, IL\n  Lakeside, US\n");
}

// The lines of a layer file that start with `prefix` and end with `suffix`.
std::size_t lines_of(const std::string& text, const std::string& prefix, const std::string& suffix = "") {
  std::size_t n = 0, start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    // In a file with CR LF line ends the suffix ,1 would otherwise be compared with a CR and never
    // match.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // The size check comes before the subtraction, which would wrap round for a line shorter than
    // the suffix. An empty suffix matches every line.
    if (line.compare(0, prefix.size(), prefix) == 0 && line.size() >= suffix.size() &&
        line.compare(line.size() - suffix.size(), suffix.size(), suffix) == 0)
      ++n;
    start = end + 1;
  }
  return n;
}

// DBF fields are padded with spaces to their width, so names and cells have to be stripped before
// they are compared or parsed.
std::string trimmed(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  while (!s.empty() && s.front() == ' ') s.erase(0, 1);
  return s;
}

TEST(ExportReaders, AGeneratedRunReadsAsItsTablesHoldIt) {
  if (!have_gdal() || !have_networkx()) GTEST_SKIP() << "gdal-bin or python3-networkx not installed";
  TempDir dir;
  sample::Shape shape;
  shape.towns = 150;
  shape.patents = 1200;
  shape.geo_extra = 20;  // geocoded places without patents: no towns of the network
  shape.seed = 21;
  shape.town_list = fs::path(KESTRIN_SOURCE_DIR) / "sample" / "towns.tsv";
  sample::write_sample(dir.path(), shape);
  const test::Result run = run_program({KESTRIN_BINARY}, dir.path(), "\r\r");
  ASSERT_EQ(run.status, 0) << run.err;
  export_all(dir.path());

  // The network from the tables' bytes: words.dbf's names that a record of
  // geo.dbf holds, and the positive cells of the upper half between them.
  const test::DbfContents words = test::read_dbf(dir / "words.dbf");
  const test::DbfContents geo = test::read_dbf(dir / "geo.dbf");
  const test::DbfContents coocc = test::read_dbf(dir / "coocc.dbf");
  std::set<std::string> geocoded;
  for (const test::Row& r : geo.rows) geocoded.insert(trimmed(r.values[2]));
  // placed[i] belongs to record i of words.dbf, and row i and column i of coocc.dbf stand for the
  // same word, so the order of the records must be kept.
  std::vector<bool> placed;
  std::size_t towns = 0;
  for (const test::Row& r : words.rows) {
    placed.push_back(geocoded.count(trimmed(r.values[0])) > 0);
    towns += placed.back();
  }
  std::size_t links = 0;
  long long weight = 0;
  // The matrix is symmetric, so starting at i + 1 counts each link once and leaves out the
  // diagonal.
  for (std::size_t i = 0; i < coocc.rows.size(); ++i)
    for (std::size_t j = i + 1; j < coocc.rows[i].values.size(); ++j) {
      // The leading 0 turns a blank cell into 0, where stoll would throw on an empty string; 12
      // becomes 012 and still reads as 12, since stoll works in base 10 by default.
      const long long cell = std::stoll("0" + trimmed(coocc.rows[i].values[j]));
      if (cell > 0 && placed[i] && placed[j]) ++links, weight += cell;
    }
  // These two guard the sample itself: with no geocoded place left over, or hardly a link, the
  // counts below would agree without showing much.
  ASSERT_LT(towns, geo.rows.size());
  ASSERT_GT(links, 100u);
  const std::string counts =
      " " + std::to_string(towns) + " " + std::to_string(links) + " " + std::to_string(weight) + ".0\n";
  const test::Result r = read_network(dir.path(), false);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "gexf" + counts + "graphml" + counts + "pajek" + counts +
                       "vosviewer id|label|x|y|weight<Patents>|weight<Fractional count>|weight<Whole count>" +
                       counts);

  for (const std::string& layer : kLayers) {
    const std::string text = read_file(dir / (layer + ".txt"));
    // Each W line is a town. A track takes several T lines and just its last one ends in 1, so the
    // suffix ,1 counts each track once: the two T lines in the next test make one line.
    const std::size_t features = lines_of(text, "W,") + lines_of(text, "T,", ",1");
    const test::Result info = ogrinfo(dir.path(), layer + ".geojson", true);
    EXPECT_EQ(info.err, "") << layer;
    EXPECT_NE(info.out.find("Feature Count: " + std::to_string(features) + "\n"), std::string::npos)
        << layer << ": " << features << "\n"
        << info.out;
  }
}

TEST(ExportReaders, TownsInWindows1252AndUtf8ComeOutAsTheSameUtf8) {
  if (!have_gdal() || !have_networkx()) GTEST_SKIP() << "gdal-bin or python3-networkx not installed";
  TempDir dir;
  // Zurich in Windows-1252 and in UTF-8, Cologne in Windows-1252, and a name
  // with every character XML and Pajek treat specially.
  const std::vector<std::string> names = {"Z\xfcrich, CH", "Z\xc3\xbcrich, CH", "K\xf6ln, DE",
                                          "Tom & Jerry <\"Q\"> 'R', XX"};
  std::vector<test::Row> words, geo;
  // Town i gets latitude 40 + i and longitude 8 + i, so the second Zurich lies at 41, 9 and can be
  // told from the first once their names come out the same.
  for (std::size_t i = 0; i < names.size(); ++i) {
    words.push_back({{names[i], "v" + std::to_string(i + 1), "1", "1", "1"}});
    geo.push_back({{std::to_string(40 + i), std::to_string(8 + i), names[i]}});
  }
  test::write_dbf(dir / "words.dbf",
                  {{"WORD", 'C', 80},
                   {"VARNAME", 'C', 8},
                   {"FWORDCOUNT", 'N', 10, 5},
                   {"PATCOUNT", 'N', 6},
                   {"WORDCOUNT", 'N', 6}},
                  words);
  test::write_dbf(dir / "geo.dbf", {{"LATIT", 'N', 10, 5}, {"LONGIT", 'N', 10, 5}, {"WORD", 'C', 80}}, geo);
  // The upper half holds the links 1-2, 1-3, 2-3 and 3-4 with weights 1, 2, 3 and 4: four links,
  // 10 in all. The lower half mirrors it, and the zeros give no link.
  test::write_dbf(
      dir / "coocc.dbf", {{"V1", 'N', 6}, {"V2", 'N', 6}, {"V3", 'N', 6}, {"V4", 'N', 6}},
      {{{"0", "1", "2", "0"}}, {{"1", "0", "3", "0"}}, {{"2", "3", "0", "4"}}, {{"0", "0", "4", "0"}}});
  write_file(dir / "patents.txt",
             "type,latitude,longitude,name,desc,color,n,width,end_track\r\n"
             "W,40.00000,8.00000,Z\xfcrich; CH,N = 1;Z\xfcrich; CH top-1%,red,0.69,,\r\n"
             "W,41.00000,9.00000,Z\xc3\xbcrich; CH,N = 1;Z\xc3\xbcrich; CH top-1%,red,0.69,,\r\n"
             "\r\n"
             "T,40.00000,8.00000,Z\xfcrich---K\xf6ln,weight = 2,,,1.10,\r\n"
             "T,42.00000,10.00000,Z\xfcrich---K\xf6ln,weight = 2,,,1.10,1\r\n");
  export_all(dir.path());
  // patents.geojson is the one layer expected, as patents.txt is the one layer file here; the lack
  // of the other three leaves the status at the 0 that export_all requires.
  for (const char* file : {"patents.geojson", "network.gexf", "network.graphml", "network.net",
                           "vosviewer-map.txt", "vosviewer-network.txt"}) {
    ASSERT_TRUE(fs::exists(dir / file)) << file;
    EXPECT_TRUE(is_valid_utf8(read_file(dir / file))) << file;
  }

  const test::Result net = read_network(dir.path(), true);
  ASSERT_EQ(net.status, 0) << net.err;
  const std::string zurich = "Z\xc3\xbcrich, CH", koeln = "K\xc3\xb6ln, DE",
                    tom = "Tom & Jerry <\"Q\"> 'R', XX";
  const std::string towns = "  " + koeln + " 42.0 10.0 1 1.0 1\n  " + tom + " 43.0 11.0 1 1.0 1\n  " +
                            zurich + " 40.0 8.0 1 1.0 1\n  " + zurich + " 41.0 9.0 1 1.0 1\n";
  const std::string links = "  " + koeln + " -- " + tom + " 4.0\n  " + koeln + " -- " + zurich + " 2.0\n  " +
                            koeln + " -- " + zurich + " 3.0\n  " + zurich + " -- " + zurich + " 1.0\n";
  // A Pajek label stands between double quotes, so the ones inside it come out as single quotes.
  const std::string pajek_tom = "Tom & Jerry <'Q'> 'R', XX";
  // In Pajek's part the merged Zurich has the position of the second one: longitude 9 in the range
  // 8 to 11 gives 0.05 + 0.9 / 3 = 0.35, and latitude 41 in 40 to 43 gives 0.65. The four links
  // stay apart, the one between the Zurichs as a loop, so the total is still 10.0.
  EXPECT_EQ(net.out,
            "gexf 4 4 10.0\n" + towns + links + "graphml 4 4 10.0\n" + towns + links +
                // Pajek names its vertices by their labels: the two Zurichs are one.
                "pajek 3 4 10.0\n  " + koeln + " 0.65 0.35\n  " + pajek_tom + " 0.95 0.05\n  " + zurich +
                " 0.35 0.65\n  " + koeln + " -- " + pajek_tom + " 4.0\n  " + koeln + " -- " + zurich +
                " 2.0\n  " + koeln + " -- " + zurich + " 3.0\n  " + zurich + " -- " + zurich + " 1.0\n" +
                "vosviewer id|label|x|y|weight<Patents>|weight<Fractional count>|weight<Whole count> 4 4 "
                "10.0\n  " +
                zurich + "\n  " + zurich + "\n  " + koeln + "\n  " + tom + "\n");

  const test::Result info = ogrinfo(dir.path(), "patents.geojson", false);
  EXPECT_EQ(info.err, "");
  const std::string point =
      "  name (String) = Z\xc3\xbcrich; CH\n  desc (String) = N = 1;Z\xc3\xbcrich; CH top-1%\n";
  // Both towns must give this very text, one from each encoding, so the search goes on past the
  // first match.
  const std::size_t first = info.out.find(point);
  ASSERT_NE(first, std::string::npos) << info.out;
  EXPECT_NE(info.out.find(point, first + 1), std::string::npos) << info.out;  // both towns
  EXPECT_NE(info.out.find("  from (String) = Z\xc3\xbcrich\n  to (String) = K\xc3\xb6ln\n"),
            std::string::npos)
      << info.out;

  // Another code page, named.
  write_file(dir / "patents.txt",
             "type,latitude,longitude,name,desc,color,n,width,end_track\r\n"
             "W,40.00000,8.00000,Z\x81rich; CH,N = 1;Z\x81rich; CH top-1%,red,0.69,,");
  // In CP850 the byte 0x81 is u with umlaut, which Windows-1252 has at 0xfc; naming the encoding
  // has to lead to the same UTF-8 name.
  const test::Result cp850 =
      run_program({KESTRIN_EXPORT_BINARY, "geojson", "--encoding", "CP850"}, dir.path(), "");
  EXPECT_EQ(cp850.status, 0) << cp850.err;
  EXPECT_NE(read_file(dir / "patents.geojson").find("\"name\":\"Z\xc3\xbcrich; CH\""), std::string::npos);
}

}  // namespace
}  // namespace kestrin::exports
