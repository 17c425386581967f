// kestrin-geocode as a user runs it, in a temporary folder: geo.txt byte
// for byte from words.dbf or a list of names, the report, the exit status,
// an existing geo.txt kept unless --force, and a whole run of kestrin on
// what it wrote.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <sstream>
#include <string>

#include "sample/sample_data.h"
#include "support/dbf_fixture.h"
#include "support/test_support.h"

namespace kestrin::geocode {
namespace {

namespace fs = std::filesystem;
using test::read_file;
using test::run_program;
using test::TempDir;
using test::write_file;

// The tests put input into a temporary folder, run the program there as a child process through
// geocode, and then look at its exit status, its two output streams and the files it left. Status
// 0 means that every name was found, 2 that geo.txt was written with some names missing, and 1
// that the run was refused. The last test chains two programs: kestrin-geocode has to write
// geo.txt before kestrin runs in the same folder, and the resulting layer is compared with both
// geo.txt and the coordinates from sample_towns.
test::Result geocode(const fs::path& dir, std::vector<std::string> args = {}) {
  args.insert(args.begin(), KESTRIN_GEOCODE_BINARY);
  return run_program(args, dir, "");
}

// Only the name differs between records; the other three columns hold the same filler. Records
// keep the order of names, which the expected geo.txt lines follow.
void write_words_of(const fs::path& dir, const std::vector<std::string>& names) {
  std::vector<test::Word> words;
  for (const std::string& n : names) words.push_back({n, "1.00000", "1", "1"});
  test::write_words(dir, words);
}

// GeoNames' coordinates of these places (cities500.txt: Zürich 47.36667
// 8.55, Palo Alto CA 37.44188 -122.14302, Munich 48.13743 11.57549).
const char kExpected[] =
    "latitude,longitude,name\r\n"
    "47.36667,8.55000,\"Z\xFCrich, CH\"\r\n"
    "37.44188,-122.14302,\"Palo Alto CA, US\"\r\n"
    ",,\"Atlantis, XX\"\r\n"
    "48.13743,11.57549,\"  Munich, DE\"\r\n";

TEST(GeocodeProgram, WritesGeoTxtFromWordsDbfAndReportsTheMisses) {
  TempDir dir;
  // The leading blanks before Munich have to survive into geo.txt although the lookup succeeds
  // without them, and 0xFC is the single Windows-1252 byte for ü, expected back unchanged.
  write_words_of(dir.path(), {"Z\xFCrich, CH", "Palo Alto CA, US", "Atlantis, XX", "  Munich, DE"});
  const test::Result r = geocode(dir.path());
  // One name in four is missing, so the status is 2, yet the file is complete: the missing name
  // keeps its line with both coordinates empty.
  EXPECT_EQ(r.status, 2) << r.err;
  EXPECT_EQ(test::visible(read_file(dir / "geo.txt")), test::visible(kExpected));
  // Munich counts as matched with the bundled data; the small gazetteer of match_rules_test.cpp
  // holds it as an alternate name and calls it approximate.
  EXPECT_EQ(r.err,
            "not found: \"Atlantis, XX\": unknown country \"XX\"\n"
            "4 names: 3 matched, 0 approximate, 1 not found\n");
  EXPECT_EQ(r.out, "");
  EXPECT_FALSE(fs::exists(dir / "geo.txt.new"));
}

TEST(GeocodeProgram, ExitStatusZeroWhenEveryNameIsFoundAndNamesMayComeFromAFile) {
  TempDir dir, elsewhere;
  // The list mixes CR LF, LF and an empty line. It still has to give two names, with no CR left
  // inside a name and no third, empty one.
  write_file(dir / "list.txt", "Zurich, CH\r\nMunich, DE\n\n");
  // Run in another folder, naming this one.
  const test::Result r = geocode(elsewhere.path(), {"--names", (dir / "list.txt").string(), dir.path().string()});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(read_file(dir / "geo.txt"),
            "latitude,longitude,name\r\n47.36667,8.55000,\"Zurich, CH\"\r\n48.13743,11.57549,\"Munich, DE\"\r\n");
  EXPECT_EQ(r.err, "2 names: 2 matched, 0 approximate, 0 not found\n");
  EXPECT_FALSE(fs::exists(elsewhere / "geo.txt"));
}

TEST(GeocodeProgram, AnExistingGeoTxtIsKeptUnlessForced) {
  TempDir dir;
  write_words_of(dir.path(), {"Zurich, CH"});
  write_file(dir / "geo.txt", "old bytes");
  // Without --force the refusal must come before any write, so the old bytes are compared as well
  // as the status.
  test::Result r = geocode(dir.path());
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("geo.txt exists and is kept; --force replaces it"), std::string::npos) << r.err;
  EXPECT_EQ(read_file(dir / "geo.txt"), "old bytes");

  // A link under the name is kept too, and with --force replaced by a
  // regular file: its target is never written.
  fs::remove(dir / "geo.txt");
  // The target has known bytes, so a write that went through the link would show up in it.
  write_file(dir / "elsewhere.txt", "not to be touched");
  fs::create_symlink(dir / "elsewhere.txt", dir / "geo.txt");
  EXPECT_EQ(geocode(dir.path()).status, 1);
  r = geocode(dir.path(), {"--force"});
  EXPECT_EQ(r.status, 0) << r.err;
  // Reading geo.txt would follow a link and could show the right text either way, so the link
  // itself is tested for separately.
  EXPECT_FALSE(fs::is_symlink(dir / "geo.txt"));
  EXPECT_EQ(read_file(dir / "geo.txt"), "latitude,longitude,name\r\n47.36667,8.55000,\"Zurich, CH\"\r\n");
  EXPECT_EQ(read_file(dir / "elsewhere.txt"), "not to be touched");
}

TEST(GeocodeProgram, NothingIsWrittenWhenTheNamesCannotBeRead) {
  // The what text is more than a label: the loop compares it to decide which broken words.dbf to
  // create, so a reworded row needs the same change there.
  const struct {
    const char* what;
    std::vector<std::string> args;
    const char* message;
  } cases[] = {
      {"no words.dbf", {}, "words.dbf: not found"},
      {"words.dbf not a table", {}, "not a readable DBF table"},
      {"no WORD field", {}, "has no field WORD"},
      {"no names file", {"--names", "missing.txt"}, "missing.txt: cannot be read"},
      {"an unknown option", {"--fast"}, "unknown option --fast"},
  };
  // A new folder for each case keeps the files of one from changing the outcome of the next.
  for (const auto& c : cases) {
    TempDir dir;
    if (std::string(c.what) == "words.dbf not a table") write_file(dir / "words.dbf", "not a table at all, just text");
    // This is a well-formed table with a usable name in it, so the missing WORD field is the only
    // reason to refuse it.
    if (std::string(c.what) == "no WORD field") test::write_dbf(dir / "words.dbf", {{"NAME", 'C', 20}}, {{{"Zurich, CH"}}});
    const test::Result r = geocode(dir.path(), c.args);
    EXPECT_EQ(r.status, 1) << c.what;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << c.what << ": " << r.err;
    EXPECT_FALSE(fs::exists(dir / "geo.txt")) << c.what;
    EXPECT_FALSE(fs::exists(dir / "geo.txt.new")) << c.what;
  }
}

TEST(GeocodeProgram, HelpNamesTheDataAndItsLicence) {
  TempDir dir;
  // The folder is empty, so help has to succeed without a words.dbf.
  const test::Result r = geocode(dir.path(), {"--help"});
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.out.find("GeoNames (geonames.org)"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("CC BY 4.0"), std::string::npos) << r.out;
  EXPECT_FALSE(fs::exists(dir / "geo.txt"));
}

// The sample's towns (tzdata's) by name, with their coordinates.
std::map<std::string, std::pair<double, double>> sample_towns() {
  // Keys have the form the layer uses for names, such as "Denver; US": the layer separates its
  // fields with commas, so a name there has "; " where geo.txt has ", ".
  std::map<std::string, std::pair<double, double>> towns;
  std::istringstream in(read_file(fs::path(KESTRIN_SOURCE_DIR) / "sample/towns.tsv"));
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream f(line);
    std::string name, cc, lat, lon;
    // The comma operator runs these reads from left to right, so each takes the next column.
    std::getline(f, name, '\t'), std::getline(f, cc, '\t'), std::getline(f, lat, '\t'), std::getline(f, lon, '\t');
    towns[name + "; " + cc] = {std::stod(lat), std::stod(lon)};
  }
  return towns;
}

TEST(GeocodeProgram, AWholeRunPutsTheSampleTownsWhereTheyAre) {
  TempDir dir;
  sample::Shape shape;
  shape.town_list = fs::path(KESTRIN_SOURCE_DIR) / "sample/towns.tsv";
  sample::write_sample(dir.path(), shape);
  // A geo.txt already in the folder would make the run without --force stop with status 1.
  fs::remove(dir / "geo.txt");
  const test::Result g = geocode(dir.path());
  ASSERT_EQ(g.status, 2) << g.err;  // the sample holds research stations and islands
  const test::Result k = run_program({KESTRIN_BINARY}, dir.path(), "\r\r");
  ASSERT_EQ(k.status, 0) << k.err;
  // Every town of the layer stands at its geo.txt line, and most where
  // tzdata has them; the layer holds every name that was found.
  const auto towns = sample_towns();
  std::istringstream layer(read_file(dir / "patents.txt"));
  std::string line;
  std::size_t waypoints = 0, near = 0;
  const std::string geo = read_file(dir / "geo.txt");
  while (std::getline(layer, line)) {
    if (line.rfind("W,", 0) != 0) continue;
    ++waypoints;
    std::istringstream f(line);
    std::string w, lat, lon, name;
    std::getline(f, w, ','), std::getline(f, lat, ','), std::getline(f, lon, ','), std::getline(f, name, ',');
    std::string written = name;
    // Turns the layer's name back into the one in geo.txt: "Denver CO; US" becomes "Denver CO,
    // US". Each pass removes one "; ", so the loop ends.
    for (std::size_t at = written.find("; "); at != std::string::npos; at = written.find("; ")) written.replace(at, 2, ", ");
    // Coordinates are compared as text, so the layer has to carry the very digits of geo.txt.
    EXPECT_NE(geo.find(lat + "," + lon + ",\"" + written + "\"\r\n"), std::string::npos) << line;
    std::string place = name.substr(0, name.find("; "));
    // The town list has no state codes, so a last word of two characters that starts with a
    // capital is dropped before the lookup. The cast is needed because isupper is undefined for
    // negative char values.
    if (std::size_t blank = place.rfind(' '); blank != std::string::npos && place.substr(blank + 1).size() == 2 &&
                                              std::isupper(static_cast<unsigned char>(place[blank + 1])))
      place = place.substr(0, blank);  // "Denver CO" -> "Denver"
    // The second part starts at the "; ", so "Denver" and "; US" join into the key. The assertion
    // after it must stop the test, as the iterator is dereferenced next.
    auto it = towns.find(place + name.substr(name.find("; ")));
    ASSERT_NE(it, towns.end()) << name;
    if (test::km_between(std::stod(lat), std::stod(lon), it->second.first, it->second.second) <= 25) ++near;
  }
  std::size_t found = 0;
  // Each position is the CR LF before a line, so the header is skipped and the final CR LF ends
  // the loop; this relies on the file ending in CR LF. Lines that start with ",," are names not
  // found.
  for (std::size_t at = geo.find("\r\n"); at + 2 < geo.size(); at = geo.find("\r\n", at + 2))
    if (geo.compare(at + 2, 2, ",,") != 0) ++found;
  EXPECT_EQ(waypoints, found);
  // Whole-number form of 95 %: 200 waypoints need at least 190 near ones.
  EXPECT_GE(near * 100, waypoints * 95) << near << " of " << waypoints << " within 25 km";
}

}  // namespace
}  // namespace kestrin::geocode
