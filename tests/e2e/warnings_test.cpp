// The warnings of the run's summary: for each, a small folder whose inputs
// certainly make a layer meaningless, run through the plain console. The
// run ends as any sound run (exit status 0), its standard error ends with
// exactly the case's warnings, and every file it leaves, and its standard
// output, has the same bytes as a run of the same folder with --quiet (no
// summary, no look into the tables after the run, no warning).
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "support/dbf_fixture.h"
#include "support/small_inputs.h"
#include "support/test_support.h"

namespace kestrin::test {
namespace {

namespace fs = std::filesystem;

// One folder and what a run on it must say. The test builds the folder twice, once for each of two
// runs whose files are then compared byte for byte, so make has to produce the same files each
// time. An empty warnings list marks a sound folder.
struct WarningCase {
  // Becomes the last part of the GoogleTest name, so it must be unique in kCases and hold only
  // letters, digits and underscores.
  const char* name;
  std::function<void(const fs::path&)> make;  // the folder, from nothing
  // The answers typed at the console. The folders with a coocc.dbf get two returns, the others get
  // three keys, whose last may be y instead of a return.
  const char* keys;
  std::vector<std::string> warnings;  // the lines after "kestrin: warning: ", in order
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// WarningCase. Without it a failure would print the bytes of the struct.
void PrintTo(const WarningCase& c, std::ostream* os) { *os << c.name; }

// The names differ from those of words.dbf in letter case alone. The order of the lines matters:
// the expected warning quotes the first three names, so LAKESIDE does not appear in it.
const std::string kUpperCaseGeo =
    "latitude,longitude,name\n"
    "48.8566140,2.3522219,\"PARIS, FR\"\n"
    "52.3702157,4.8951679,\"AMSTERDAM, NL\"\n"
    "41.25,-73.5,\"HILLVIEW NY, US\"\n"
    "40.5,-74.25,\"LAKESIDE, US\"\n";

// The small inputs' links with CITY the bare place: what the link generation
// reads, and what the z-test cannot match.
void bare_places(const fs::path& d) {
  // Seven links of six patents, since P1 has two. Names built from the three fields, such as
  // "Hillview NY, US" from Hillview, NY and US, match for six of them; Springfield is the one left
  // over, which gives the 6 in the expected warnings.
  write_temp2(d, {{"P1", "Paris", "", "FR", "n1"},
                  {"P1", "Amsterdam", "", "NL", "n1"},
                  {"P2", "Paris", "", "FR", "n2"},
                  {"P3", "Hillview", "NY", "US", "n3"},
                  {"P4", "Jerusalem", "", "IL", "n4"},
                  {"P5", "Lakeside", "", "US", "n5"},
                  {"P6", "Springfield", "", "US", "n6"}});
}

// Each case starts from the sound small inputs and then spoils one thing, so that no other warning
// mixes in. Where a case expects two warnings, their order is compared too.
const WarningCase kCases[] = {
    {"geocoder_file_named_in_capitals",
     [](const fs::path& d) {
       write_inputs(d);
       // A rename and not a copy: no file called geo.txt may remain in the folder.
       fs::rename(d / "geo.txt", d / "Geo.txt");
     },
     "\r\r\r",
     {"there is no geo.txt in this folder, so no town is on any layer (the name is geo.txt, in small letters; "
      "docs/inputs.md)"}},
    {"geocoder_file_without_coordinates",
     [](const fs::path& d) {
       write_inputs(d);
       // Blank coordinates and the pair 0,0 both count as no coordinates. The heading is counted
       // among the lines read, hence 3 in the warning and not 2.
       write_file(d / "geo.txt", "latitude,longitude,name\n,,\"Paris, FR\"\n0,0,\"Amsterdam, NL\"\n");
     },
     "\r\r\r",
     {"no line of geo.txt gives a location with coordinates (3 lines read), so every layer is empty "
      "(docs/inputs.md shows the lines it reads)"}},
    {"names_that_differ_in_case",
     [](const fs::path& d) {
       write_inputs(d);
       write_file(d / "geo.txt", kUpperCaseGeo);
     },
     "\r\r\r",
     {"not one location of geo.txt is in words.dbf, so every town has the count 0 and no layer shows one; "
      "geo.txt names \"PARIS, FR\", \"AMSTERDAM, NL\", \"HILLVIEW NY, US\"; words.dbf names \"Paris, FR\", "
      "\"Amsterdam, NL\", \"Hillview NY, US\"; the names must agree byte for byte (docs/inputs.md)"}},
    {"number_texts_left_blank",
     [](const fs::path& d) {
       write_inputs(d);
       // The rows stop one value short, which leaves NR blank in both tables. CITY holds whole
       // location names here, so the warning about bare places does not join in. The expected list
       // has ti.dbf before temp2.dbf.
       write_ti(d, {{"P1", "9"}, {"P2", "7"}, {"P3", "7"}, {"P4", "3"}});
       write_temp2(d, {{"P1", "Paris, FR", "", "FR"}, {"P2", "Amsterdam, NL", "", "NL"}, {"P3", "Lakeside, US", "", "US"}});
     },
     "\r\r\r",
     {"NR is blank in every record of ti.dbf, so the z-test finds the patent of no link and ztest.txt and "
      "iztest.txt are meaningless; kestrin fills NR when it generates the links (docs/inputs.md)",
      "NR is blank in every record of temp2.dbf, so the z-test finds the patent of no link and ztest.txt and "
      "iztest.txt are meaningless; kestrin fills NR when it generates the links (docs/inputs.md)"}},
    {"city_holds_only_the_place",
     [](const fs::path& d) {
       write_inputs(d);
       // Replaces the temp2.dbf that write_inputs made, so it has to come second.
       bare_places(d);
     },
     "\r\r\r",
     // Paris, FR twice, Amsterdam, NL, Hillview NY, US, Jerusalem, IL, Lakeside, US; not Springfield.
     {"not one link of temp2.dbf matched a location in the z-test, so ztest.txt and iztest.txt are meaningless: "
      "CITY must hold the whole location name, such as \"Munich, DE\"; 6 links would match with the names built "
      "from CITY, STATE and COUNTRY (docs/inputs.md)"}},
    {"city_holds_only_the_place_with_links_generated",
     [](const fs::path& d) {
       write_inputs(d);
       // The same folder as the case before, with y as the last key: generating the links does not
       // make CITY match, so the same warning is expected.
       bare_places(d);
     },
     "\r\ry",
     {"not one link of temp2.dbf matched a location in the z-test, so ztest.txt and iztest.txt are meaningless: "
      "CITY must hold the whole location name, such as \"Munich, DE\"; 6 links would match with the names built "
      "from CITY, STATE and COUNTRY (docs/inputs.md)"}},
    {"links_table_without_a_record",
     [](const fs::path& d) {
       write_inputs(d);
       // A table with its fields but no record has a warning of its own, apart from the one for
       // links that match nothing.
       write_temp2(d, {});
     },
     "\r\r\r",
     {"temp2.dbf holds no link, so ztest.txt and iztest.txt are meaningless"}},
    {"link_matrix_without_a_link",
     [](const fs::path& d) {
       write_inputs(d);
       // A well-formed matrix of six rows and the columns V1 to V6, with 0 in each cell. The file
       // exists, yet it links no two towns.
       std::vector<Col> cols;
       std::vector<Row> rows(6);
       for (int j = 1; j <= 6; ++j) cols.push_back({"V" + std::to_string(j), 'N', 6});
       for (Row& r : rows) r.values.assign(6, "0");
       write_dbf(d / "coocc.dbf", cols, rows);
     },
     "\r\r",
     {"there is a link matrix, but network.txt holds not one track pair: no two towns of geo.txt are linked in "
      "coocc.dbf (docs/inputs.md)"}},
    // The sound folders give no warning.
    {"small_inputs", write_inputs, "\r\r\r", {}},
    {"small_inputs_with_a_link_matrix",
     [](const fs::path& d) {
       write_inputs(d);
       write_link_matrix(d);
     },
     "\r\r",
     {}},
};

// The files of one folder by name, without descending into subfolders. The map gives both runs the
// same order, which directory_iterator does not promise.
std::map<std::string, std::string> files_of(const fs::path& dir) {
  std::map<std::string, std::string> files;
  for (const auto& e : fs::directory_iterator(dir)) {
    const std::string name = e.path().filename().string();
    std::string bytes = read_file(e.path());
    // Bytes 1 to 3 of a dBASE header hold the date of the last update, so two runs on either side
    // of midnight would differ there. Both sides get the same three bytes instead. The size check
    // keeps replace from throwing on an empty file and from lengthening a very short one.
    if (e.path().extension() == ".dbf" && bytes.size() >= 4) bytes.replace(1, 3, "\x7E\x01\x01", 3);  // the day
    files[name] = bytes;
  }
  return files;
}

std::vector<std::string> warnings_in(const std::string& err) {
  const std::string mark = "kestrin: warning: ";
  std::vector<std::string> found;
  std::size_t at = 0;
  while ((at = err.find(mark, at)) != std::string::npos) {
    const std::size_t end = err.find('\n', at);
    // If the last line has no newline, end is npos: substr then takes the rest of the text, and
    // the next find starts at npos and ends the loop.
    found.push_back(err.substr(at + mark.size(), end - at - mark.size()));
    at = end;
  }
  return found;
}

// Has no state of its own; it only carries the parameter to the test.
class Warning : public ::testing::TestWithParam<WarningCase> {};

TEST_P(Warning, IsToldOnStandardErrorAndChangesNoFile) {
  const WarningCase& c = GetParam();
  // Two folders, because a run leaves its files beside the inputs and the second run would
  // otherwise start from the first one's output.
  TempDir checked;
  TempDir quiet;
  c.make(checked.path());
  c.make(quiet.path());
  const Result r = run_program({KESTRIN_BINARY}, checked.path(), c.keys);
  const Result q = run_program({KESTRIN_BINARY, "--quiet"}, quiet.path(), c.keys);
  ASSERT_EQ(r.status, 0) << r.err;
  ASSERT_EQ(q.status, 0) << q.err;

  EXPECT_THAT(r.err, ::testing::StartsWith("kestrin read:\n"));
  EXPECT_THAT(r.err, ::testing::HasSubstr("\nkestrin wrote:\n"));
  EXPECT_EQ(warnings_in(r.err), c.warnings) << r.err;
  // The check also keeps back() from being called on an empty vector, which is undefined.
  if (!c.warnings.empty()) {  // the warnings close the report
    EXPECT_THAT(r.err, ::testing::EndsWith("kestrin: warning: " + c.warnings.back() + "\n"));
  }
  EXPECT_EQ(q.err, "");

  EXPECT_EQ(r.out, q.out);
  const std::map<std::string, std::string> got = files_of(checked.path());
  const std::map<std::string, std::string> want = files_of(quiet.path());
  // Equal sizes, together with each wanted name being found below, prove that both folders hold
  // the same set of names.
  ASSERT_EQ(got.size(), want.size());
  for (const auto& [name, bytes] : want) {
    ASSERT_TRUE(got.count(name)) << name;
    // Compared inside EXPECT_TRUE so that a failure names the file and does not print two whole
    // binary files.
    EXPECT_TRUE(got.at(name) == bytes) << name << " differs from the run without the check";
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, Warning, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kestrin::test
