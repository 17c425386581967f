// The matching rules, on a small gazetteer that make_gazetteer builds from
// tests/fixtures/geocode/cities.txt (with Debian's country list and the
// program's own tables of country names and state codes): each name with
// the line of geo.txt it gets and whether it is matched, approximate or
// not found.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "geocode/gazetteer.h"
#include "geocode/geocode.h"
#include "support/test_support.h"

namespace kestrin::geocode {
namespace {

namespace fs = std::filesystem;

// The suite runs make_gazetteer once, reads the file it wrote and opens a gazetteer on those
// bytes, which the tests then share through static pointers. The rule tests pass that gazetteer to
// geocode_names explicitly, so their expected lines depend on the fixture and not on the bundled
// data. Because the bytes are shared, the damage test changes copies of them. The last test stands
// outside the fixture and looks at the bundled gazetteer instead.
class SmallGazetteer : public testing::Test {
 protected:
  // googletest calls this once, before the first test of the suite. A failed assertion returns
  // from here with the later pointers still null, which the deletes in the tear-down accept.
  static void SetUpTestSuite() {
    dir_ = new test::TempDir;
    const fs::path src = KESTRIN_SOURCE_DIR;
    // The arguments go by position: places, country list, country names, state codes and, last,
    // the file to write.
    const test::Result r = test::run_program(
        {MAKE_GAZETTEER, (fs::path(KESTRIN_FIXTURES) / "geocode/cities.txt").string(), ISO_3166_JSON,
         (src / "geocode/country_names.tsv").string(), (src / "geocode/state_codes.tsv").string(),
         (dir_->path() / "small.bin").string()},
        dir_->path(), "");
    ASSERT_EQ(r.status, 0) << r.err;
    bytes_ = new std::string(test::read_file(dir_->path() / "small.bin"));
    std::string error;
    auto g = Gazetteer::open(*bytes_, &error);
    ASSERT_TRUE(g) << error;
    // The opened gazetteer is a local, so a copy on the heap is what lasts for the tests.
    gazetteer_ = new Gazetteer(*g);
  }
  // Runs in reverse order of creation, so the gazetteer goes before the bytes it was opened from.
  static void TearDownTestSuite() {
    delete gazetteer_;
    delete bytes_;
    delete dir_;
  }

  // Static because googletest makes a new fixture object for each test, while the build should
  // happen once; pointers, so that nothing is built before the suite runs.
  static test::TempDir* dir_;
  static std::string* bytes_;
  static Gazetteer* gazetteer_;
};

test::TempDir* SmallGazetteer::dir_ = nullptr;
std::string* SmallGazetteer::bytes_ = nullptr;
Gazetteer* SmallGazetteer::gazetteer_ = nullptr;

// The expected line repeats the name as given, less trailing blanks, so only the coordinates come
// from the gazetteer; a name not found has ",," in their place.
struct Case {
  const char* rule;
  std::string name;
  std::string line;  // of geo.txt, without CR LF
  Outcome outcome;
};

TEST_F(SmallGazetteer, EachRuleGivesItsLine) {
  // The rows show where matched ends: a town found by its main name, with any state given
  // respected, is matched even when population had to choose between several. An alternate name,
  // an ignored last word, a capital standing in for its country or a missing country makes it
  // approximate.
  const Case cases[] = {
      {"exact", "Zürich, CH", "47.36667,8.55000,\"Zürich, CH\"", Outcome::matched},
      {"case and diacritics", "ZURICH, CH", "47.36667,8.55000,\"ZURICH, CH\"", Outcome::matched},
      {"Windows-1252 bytes, written back as they are", "Z\xFCrich, CH", "47.36667,8.55000,\"Z\xFCrich, CH\"", Outcome::matched},
      {"diacritics folded in the gazetteer", "LODZ, PL", "51.75000,19.46667,\"LODZ, PL\"", Outcome::matched},
      {"the country in lower case", "zurich, ch", "47.36667,8.55000,\"zurich, ch\"", Outcome::matched},
      {"the country by its alpha-3 code", "Zurich, CHE", "47.36667,8.55000,\"Zurich, CHE\"", Outcome::matched},
      {"the country by name", "Haifa, Israel", "32.81841,34.98850,\"Haifa, Israel\"", Outcome::matched},
      {"a country name with a comma", "Seoul, Korea, Republic of", "37.56600,126.97840,\"Seoul, Korea, Republic of\"",
       Outcome::matched},
      {"a state code picks the town", "Palo Alto PA, US", "40.68731,-76.17216,\"Palo Alto PA, US\"", Outcome::matched},
      {"without a state, the most populous", "Palo Alto, US", "37.44188,-122.14302,\"Palo Alto, US\"", Outcome::matched},
      {"two towns of one name: the most populous", "Springfield, US", "37.21533,-93.29824,\"Springfield, US\"",
       Outcome::matched},
      {"two towns of one name: the state's", "Springfield IL, US", "39.80172,-89.64371,\"Springfield IL, US\"",
       Outcome::matched},
      {"a province abbreviation mapped to its code", "Kingston ON, CA", "44.22976,-76.48098,\"Kingston ON, CA\"",
       Outcome::matched},
      {"abbreviation and apostrophe", "St Johns NL, CA", "47.56494,-52.70931,\"St Johns NL, CA\"", Outcome::matched},
      {"an alternate name", "Munich, DE", "48.13743,11.57549,\"Munich, DE\"", Outcome::approximate},
      {"an alternate name of the larger of two", "Frankfurt, DE", "50.11552,8.68417,\"Frankfurt, DE\"",
       Outcome::approximate},
      {"found only without its state", "Marengo IN, US", "41.79805,-92.07074,\"Marengo IN, US\"", Outcome::approximate},
      {"a last word that is no state code", "Rio de Janeiro RJ, BR", "-22.90642,-43.18223,\"Rio de Janeiro RJ, BR\"",
       Outcome::approximate},
      {"the country itself: its capital", "Jamaica, JM", "17.99702,-76.79358,\"Jamaica, JM\"", Outcome::approximate},
      {"no country: the most populous anywhere", "Paris", "48.85341,2.34880,\"Paris\"", Outcome::approximate},
      {"a state's town, not the larger one abroad", "Paris TX, US", "33.66094,-95.55551,\"Paris TX, US\"",
       Outcome::matched},
      {"an unknown town", "Atlantis, US", ",,\"Atlantis, US\"", Outcome::not_found},
      {"an unknown country", "Atlantis, XX", ",,\"Atlantis, XX\"", Outcome::not_found},
      {"a town of another country", "Zurich, AT", ",,\"Zurich, AT\"", Outcome::not_found},
      {"a name geo.txt cannot hold", "Zurich \"ZH\", CH", ",,\"Zurich \"ZH\", CH\"", Outcome::not_found},
      {"a name of blanks", "   ", ",,\"\"", Outcome::not_found},
  };
  // Each name is geocoded alone, so neither the order of the rows nor the dropping of repeated
  // names can affect a result.
  for (const Case& c : cases) {
    const Geocoded g = geocode_names({c.name}, *gazetteer_);
    ASSERT_EQ(g.results.size(), 1u) << c.rule;
    // The whole text is compared, which also shows that a name not found still gets its line.
    EXPECT_EQ(g.text, "latitude,longitude,name\r\n" + c.line + "\r\n") << c.rule;
    EXPECT_EQ(g.results[0].match.outcome, c.outcome) << c.rule << ": " << g.results[0].match.note;
  }
}

TEST_F(SmallGazetteer, ALineForEveryNameOnceWithTheCountsAndTheReport) {
  // The first and fourth names differ only in trailing blanks and count as one, so five names give
  // four lines, in order of first appearance.
  const Geocoded g =
      geocode_names({"Zürich, CH   ", "Munich, DE", "Atlantis, XX", "Zürich, CH", "Toronto ON, CA"}, *gazetteer_);
  EXPECT_EQ(g.text,
            "latitude,longitude,name\r\n"
            "47.36667,8.55000,\"Zürich, CH\"\r\n"
            "48.13743,11.57549,\"Munich, DE\"\r\n"
            ",,\"Atlantis, XX\"\r\n"
            "43.70011,-79.41630,\"Toronto ON, CA\"\r\n");
  // The three outcomes add up to the four lines written (2 + 1 + 1); the repeated name is counted
  // apart.
  EXPECT_EQ(g.matched, 2u);
  EXPECT_EQ(g.approximate, 1u);
  EXPECT_EQ(g.not_found, 1u);
  EXPECT_EQ(g.repeated, 1u);
  // Matched names are left out of the report, and its total of 4 does not include the repeat.
  EXPECT_EQ(report(g),
            "approximate: \"Munich, DE\": an alternate name of München (München, DE)\n"
            "not found: \"Atlantis, XX\": unknown country \"XX\"\n"
            "4 names: 2 matched, 1 approximate, 1 not found; 1 name given again, written once\n");
}

TEST_F(SmallGazetteer, DamagedBytesAreRefused) {
  std::string error;
  // With four bytes gone from the end, the sizes no longer agree with the data, and the message
  // has to say so.
  EXPECT_FALSE(Gazetteer::open(bytes_->substr(0, bytes_->size() - 4), &error));
  EXPECT_NE(error.find("sections"), std::string::npos) << error;
  std::string wrong_magic = *bytes_;
  wrong_magic[0] = 'X';
  EXPECT_FALSE(Gazetteer::open(wrong_magic, &error));
  // A posting that points past the places (the first posting follows the
  // header, the places and the key records).
  std::string bad_posting = *bytes_;
  // Reads the low three bytes of a little-endian number, enough for counts below 16,777,216: bytes
  // 05 01 00 give 261. The casts keep bytes above 0x7F from turning negative.
  const auto u32 = [&](std::size_t at) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>((*bytes_)[at])) |
           static_cast<std::uint32_t>(static_cast<unsigned char>((*bytes_)[at + 1])) << 8 |
           static_cast<std::uint32_t>(static_cast<unsigned char>((*bytes_)[at + 2])) << 16;
  };
  // Header of 32 bytes, 24 for each place, 12 for each key record and one record more than there
  // are keys: 10 places and 20 keys would give 32 + 240 + 252 = 524. A change of the file layout
  // has to be repeated here.
  const std::size_t postings_at = 32 + 24 * u32(8) + 12 * (u32(12) + 1);
  bad_posting[postings_at] = '\x7F';
  bad_posting[postings_at + 1] = '\x7F';
  EXPECT_FALSE(Gazetteer::open(bad_posting, &error));
  EXPECT_NE(error.find("posting"), std::string::npos) << error;
  // The untouched bytes still open, so the refusals above come from the damage alone.
  EXPECT_TRUE(Gazetteer::open(*bytes_, &error));
}

TEST(BundledGazetteer, OpensWithTheWorldsPlaces) {
  const Gazetteer& g = bundled_gazetteer();
  // A lower bound rather than an exact count, so the test survives an update of the data.
  EXPECT_GT(g.place_count(), 100000u);
  // Lookups take names already folded, hence "unitedstates" without blank or capitals.
  EXPECT_EQ(g.country_code("unitedstates"), "US");
  EXPECT_EQ(g.country_code("israel"), "IL");
  EXPECT_EQ(g.state("US", "CA"), "CA");
  // The same "CA" is a country here and a state in the line before. Canadian abbreviations map to
  // numeric codes, while the US code maps to itself.
  EXPECT_EQ(g.state("CA", "ON"), "08");
  EXPECT_FALSE(g.find("CH", "zurich").empty());
}

}  // namespace
}  // namespace kestrin::geocode
