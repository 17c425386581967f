// The fuzz checks over their seed corpus (tests/fuzz/corpus/<target>/) and
// over the inputs that once failed them, in the ordinary test builds (the
// sanitizer build included), so that every input the fuzzers kept as a
// finding stays fixed.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/csv_rows.h"
#include "fuzz/dbf_walk.h"
#include "fuzz/delimited_append.h"
#include "fuzz/geocode_match.h"
#include "fuzz/geocoder_normalise.h"
#include "fuzz/layer_geojson.h"
#include "fuzz/numeric_text.h"
#include "support/test_support.h"

namespace kestrin::test {
namespace {

namespace fs = std::filesystem;

using Check = std::function<std::string(const fs::path&, std::string_view)>;

// Runs each check over the files in its corpus folder, then tests the checks' own reference
// readings on fixed bytes. A target's name picks its folder and labels its test, so the two must
// stay in step. A check passes by returning an empty string.
struct Target {
  const char* name;
  Check check;
};

const Target kTargets[] = {
    {"csv_rows", fuzz::check_csv_rows},
    {"dbf_walk", fuzz::check_dbf_walk},
    {"delimited_append", fuzz::check_delimited_append},
    {"geocoder_normalise", fuzz::check_geocoder_normalise},
    {"geocode_match", fuzz::check_geocode_match},
    {"layer_geojson", fuzz::check_layer_geojson},
    {"numeric_text", fuzz::check_numeric_text},
};

class Corpus : public ::testing::TestWithParam<Target> {};

TEST_P(Corpus, EverySeedHoldsEveryProperty) {
  const fs::path dir = fs::path(KESTRIN_SOURCE_DIR) / "tests" / "fuzz" / "corpus" / GetParam().name;
  std::vector<fs::path> seeds;
  for (const auto& e : fs::directory_iterator(dir)) seeds.push_back(e.path());
  // Directory iteration has no set order; sorting keeps the order of failures the same between
  // runs.
  std::sort(seeds.begin(), seeds.end());
  // Without this, an empty folder would pass with nothing checked.
  ASSERT_GE(seeds.size(), 3u) << "a corpus of a few seeds is expected in " << dir;
  for (const fs::path& seed : seeds) {
    // A fresh folder per seed, since the checks write fixed names such as t.dbf.
    TempDir scratch;
    EXPECT_EQ(GetParam().check(scratch.path(), read_file(seed)), "") << seed.filename();
  }
}

INSTANTIATE_TEST_SUITE_P(Targets, Corpus, ::testing::ValuesIn(kTargets),
                         [](const auto& info) { return std::string(info.param.name); });

// The plain readings the checks compare with, on hand-checked bytes.
TEST(CheckReferences, TwoPassLineEnds) {
  // After d, CR CR LF first grows to CR CR CR LF; only the left pair shrinks, which leaves CR CR
  // LF.
  EXPECT_EQ(fuzz::geocoder_detail::two_pass("a\nb\r\nc\r\rd\r\r\ne\n\n \x1A  "),
            "a\r\nb\r\nc\rd\r\r\ne\r\n\r\n \x1A");
}

TEST(CheckReferences, LinesAndColumnsOfADelimitedFile) {
  using fuzz::delimited_detail::columns_of;
  using fuzz::delimited_detail::lines_of;
  // The final 0x1A goes first, so the last CR LF opens no fourth line.
  EXPECT_EQ(lines_of("a\r\n\r\nb\nc\rd\r\n\x1A"), (std::vector<std::string>{"a", "", "b\nc\rd"}));
  EXPECT_EQ(lines_of("a\x1A\x1A"), (std::vector<std::string>{"a\x1A"}));
  // Blanks after an unquoted text stay, the x after the closing quote is dropped, and the
  // unreached fourth column is empty.
  EXPECT_EQ(columns_of("  1.5 ,\"a,b\"x,c", 4), (std::vector<std::string>{"1.5 ", "a,b", "c", ""}));
  // An unclosed quote takes the rest of the line, comma included.
  EXPECT_EQ(columns_of("\"open,x", 2), (std::vector<std::string>{"open,x", ""}));
  EXPECT_EQ(columns_of("\"q\" tail", 2), (std::vector<std::string>{"q", ""}));
}

TEST(CheckReferences, ValPrefixAndShownDigits) {
  // The sign is held apart from the body, which stops before the second point.
  const auto p = fuzz::numeric_detail::prefix_of(" \t-12.5.3x");
  EXPECT_TRUE(p.negative);
  EXPECT_EQ(p.body, "12.5");
  EXPECT_EQ(fuzz::numeric_detail::shown_significant("  -0.0120"), 3);
  EXPECT_EQ(fuzz::numeric_detail::val_problem("  3.5x"), "");
}

}  // namespace
}  // namespace kestrin::test
