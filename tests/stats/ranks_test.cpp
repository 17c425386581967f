// Counts from words.dbf and the percentile ranks of the location table.
#include "stats/ranks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "stats/stage_bench.h"

namespace kestrin {
namespace {

using test::Bench;
using test::columns;
using test::GeoRow;
using test::visible;
using test::Word;

// Every location gets the same coordinates, because these tests look only at counts and ranks.
// Fields not given here are written as 0, so a name without a match in words.dbf shows zero
// counts.
std::vector<GeoRow> named(const std::vector<std::string>& names) {
  std::vector<GeoRow> rows;
  for (const auto& n : names) rows.push_back({{{"LATIT", "1.00000"}, {"LONGIT", "1.00000"}, {"WORD", n}}});
  return rows;
}

// The location table must be open in the current area before counts_and_ranks runs, while
// words.dbf only has to lie in the folder. A failed ASSERT_TRUE leaves this helper but not the
// calling test, which then goes on to its own checks.
void rank(Bench& b, const std::vector<std::string>& names, const std::vector<Word>& words) {
  test::write_geo(b.dir.path(), named(names));
  test::write_words(b.dir.path(), words);
  ASSERT_TRUE(b.run.areas.use("geo"));
  counts_and_ranks(b.run);
}

// The order of the names is the order of the expected columns. WORDCOUNT here takes FWORDCOUNT of
// words.dbf and is ranked in PERCENTILE; IWORDC takes the WORDCOUNT of words.dbf and is ranked in
// IPERC.
const std::vector<std::string> kCounted = {"WORDCOUNT", "PATCOUNT", "IWORDC", "PERCENTILE", "IPERC"};

TEST(CountsBelow, StrictlySmallerStoredCounts) {
  // Given unsorted and with a duplicate: in order the counts are 0, 1.5, 4, 4, 4.25. Equal counts
  // do not count as below each other, so 4 has two below it, while 4.25 has both 4s below it and
  // gets 4.
  const CountsBelow below({whole(4), decimal(1.5, 5), whole(4), decimal(4.25, 5), whole(0)});
  EXPECT_EQ(below.size(), 5);
  EXPECT_EQ(below.below(whole(0)), 0);
  EXPECT_EQ(below.below(decimal(1.5, 5)), 1);
  EXPECT_EQ(below.below(whole(4)), 2);
  EXPECT_EQ(below.below(decimal(4.25, 5)), 4);
  EXPECT_EQ(below.below(whole(5)), 5);
  EXPECT_EQ(CountsBelow({}).below(whole(1)), 0);
}

TEST(Ranks, WorkedExample) {
  // D's patent count is below the minimum size 1: counted nowhere, ranks 0.
  // B: one visible location (A) has a smaller count: 1 * 100 / 3 = 33.333.
  // C's IWORDC 6: two smaller (2, 5): 200 / 3 = 66.666... stored 66.667.
  Bench b;
  // words.dbf holds the names in another order than the location table, so counts taken by record
  // position instead of by name would fail here.
  rank(b, {"Aton, US", "Bton, US", "Cton, US", "Dton, US"},
       {{"Cton, US", "4.25", "2", "6"}, {"Aton, US", "1.5", "3", "2"}, {"Dton, US", "9", "0", "9"},
        {"Bton, US", "4.25", "3", "5"}});
  EXPECT_EQ(columns(b / "geo.dbf", kCounted),
            " |   1.50000|     3|      2|  0.000|  0.000\n"
            " |   4.25000|     3|      5| 33.333| 33.333\n"
            " |   4.25000|     2|      6| 33.333| 66.667\n"
            " |   9.00000|     0|      9|  0.000|  0.000\n");
}

TEST(Ranks, SevenDifferentCounts) {
  Bench b;
  std::vector<Word> words;
  // A shuffle of 1 to 7, so each number of smaller counts from 0 to 6 occurs once. The first, 5,
  // has four below it: 400 / 7 = 57.143. The location itself is part of the divisor, so even the
  // highest count stays below 100.
  const std::vector<std::string> counts = {"5", "1", "7", "3", "2", "6", "4"};
  std::vector<std::string> names;
  for (std::size_t i = 0; i < counts.size(); ++i) {
    names.push_back("Place" + std::to_string(i) + ", XX");
    words.push_back({names.back(), counts[i], "1", "3"});
  }
  rank(b, names, words);
  // k smaller counts out of 7: k * 100 / 7. Equal IWORDC everywhere: all 0.
  EXPECT_EQ(columns(b / "geo.dbf", {"PERCENTILE", "IPERC"}),
            " | 57.143|  0.000\n"
            " |  0.000|  0.000\n"
            " | 85.714|  0.000\n"
            " | 28.571|  0.000\n"
            " | 14.286|  0.000\n"
            " | 71.429|  0.000\n"
            " | 42.857|  0.000\n");
}

TEST(Ranks, SingleLocationRanksZero) {
  Bench b;
  rank(b, {"Solo, XX"}, {{"Solo, XX", "12.5", "13", "14"}});
  EXPECT_EQ(columns(b / "geo.dbf", kCounted), " |  12.50000|    13|     14|  0.000|  0.000\n");
}

TEST(Counts, PrefixNamesAndNamesNotFound) {
  // Paris, FR sorts before Paris, FRANCE (a blank before every letter), so
  // Paris, FR and the bare prefix Paris both take Paris, FR's counts.
  Bench both;
  // Paris, FRANCE is written first, so a search in record order would give the bare Paris a count
  // of 2 instead of 1. Aachen, DE has no location and leaves no trace.
  rank(both, {"Paris, FR", "Paris", "Paris, FRANCE", "Lyon, FR", ""},
       {{"Paris, FRANCE", "2", "2", "2"}, {"Paris, FR", "1", "1", "1"}, {"Aachen, DE", "8", "8", "8"}});
  EXPECT_EQ(columns(both / "geo.dbf", {"WORD", "WORDCOUNT", "PATCOUNT", "IWORDC"}),
            " |Paris, FR|   1.00000|     1|      1\n"
            " |Paris|   1.00000|     1|      1\n"
            " |Paris, FRANCE|   2.00000|     2|      2\n"
            " |Lyon, FR|   0.00000|     0|      0\n"
            " ||   0.00000|     0|      0\n");  // an empty name matches no name

  Bench only_longer;
  // Without an exact entry, the search by prefix settles on the longer name, so Paris, FR takes
  // the counts of Paris, FRANCE.
  rank(only_longer, {"Paris, FR"}, {{"Paris, FRANCE", "2", "2", "2"}});
  EXPECT_EQ(columns(only_longer / "geo.dbf", {"WORDCOUNT", "PATCOUNT", "IWORDC"}), " |   2.00000|     2|      2\n");
}

TEST(Ranks, MinimumSizeDecidesWhoIsRanked) {
  const std::vector<std::string> names = {"Zero, XX", "One, XX", "Two, XX"};
  const std::vector<Word> words = {{"Zero, XX", "0", "0", "0"}, {"One, XX", "1", "1", "1"}, {"Two, XX", "2", "2", "2"}};
  struct Case {
    std::int64_t vsize;
    // Only locations with PATCOUNT of at least vsize enter the divisor. At 1 two remain, and Two
    // ranks 1 * 100 / 2 = 50; at 3 none remains and every rank stays 0.
    const char* ranks;
  } cases[] = {
      {0, " |  0.000|  0.000\n | 33.333| 33.333\n | 66.667| 66.667\n"},
      {-5, " |  0.000|  0.000\n | 33.333| 33.333\n | 66.667| 66.667\n"},
      {1, " |  0.000|  0.000\n |  0.000|  0.000\n | 50.000| 50.000\n"},
      {3, " |  0.000|  0.000\n |  0.000|  0.000\n |  0.000|  0.000\n"},
  };
  for (const Case& c : cases) {
    Bench b;
    // Has to be set before rank(), which runs the stage at once.
    b.run.vsize = whole(c.vsize);
    rank(b, names, words);
    EXPECT_EQ(columns(b / "geo.dbf", {"PERCENTILE", "IPERC"}), c.ranks) << "VSIZE " << c.vsize;
  }
}

TEST(Ranks, CompareTheCountsAsStored) {
  // Stored with 5 decimals, 1.2345671 and 1.2345674 are both 1.23457 and
  // rank equal; 1.2345649 is 1.23456, below both.
  Bench b;
  test::write_geo(b.dir.path(), named({"A, XX", "B, XX", "C, XX"}));
  // FWORDCOUNT gets seven decimals here, two more than the location table stores. Ranked on the
  // unrounded counts, B would have two smaller ones and show 66.667 instead of 33.333.
  test::write_dbf(b / "words.dbf",
                  {{"WORD", 'C', 80}, {"FWORDCOUNT", 'N', 12, 7}, {"PATCOUNT", 'N', 6}, {"WORDCOUNT", 'N', 6}},
                  {{{"A, XX", "1.2345671", "1", "1"}}, {{"B, XX", "1.2345674", "1", "1"}},
                   {{"C, XX", "1.2345649", "1", "1"}}});
  ASSERT_TRUE(b.run.areas.use("geo"));
  counts_and_ranks(b.run);
  EXPECT_EQ(columns(b / "geo.dbf", {"WORDCOUNT", "PERCENTILE"}),
            " |   1.23457| 33.333\n"
            " |   1.23457| 33.333\n"
            " |   1.23456|  0.000\n");
}

TEST(Ranks, ManyLocationsRankAsAPlainCountOfSmallerOnes) {
  // Enough locations for the bulk paths (pieces on the cores, several
  // pieces of the size filter), with hidden ones scattered among them and
  // many equal counts. 10,007 visible (a prime): no rank falls on a tie of
  // the third decimal, so the expected text is exact in integers.
  constexpr int kLocations = 12000;
  constexpr int kHidden = 1993;
  std::vector<std::string> names;
  std::vector<Word> words;
  std::vector<int> quarters(kLocations), whole_counts(kLocations);
  std::vector<bool> shown(kLocations);
  for (int i = 0; i < kLocations; ++i) {
    char name[32];
    // Five digits give all names the same length, so no name is a prefix of another and each
    // location finds its own counts.
    std::snprintf(name, sizeof name, "L%05d, XX", i);
    names.push_back(name);
    quarters[i] = i * 7919 % 501;
    // The product reaches 1,256,643,271 and still fits an int; it would overflow with kLocations
    // above 20,506.
    whole_counts[i] = i * 104729 % 313;
    // 37 shares no factor with 12,000, so the remainders run through 0 to 11,999 once each and
    // exactly kHidden of them fall below the limit.
    shown[i] = i * 37 % kLocations >= kHidden;
    // Quarters become decimal text: 7 gives 1.75 and 4 gives 1.0. A patent count of 0 is what
    // hides a location.
    words.push_back({name, std::to_string(quarters[i] / 4) + "." + std::to_string(quarters[i] % 4 * 25),
                     shown[i] ? "1" : "0", std::to_string(whole_counts[i])});
  }
  Bench b;
  rank(b, names, words);
  std::vector<int> sorted_quarters, sorted_whole;
  for (int i = 0; i < kLocations; ++i) {
    if (!shown[i]) continue;
    sorted_quarters.push_back(quarters[i]);
    sorted_whole.push_back(whole_counts[i]);
  }
  const auto n = static_cast<long long>(sorted_quarters.size());
  ASSERT_EQ(n, kLocations - kHidden);
  std::sort(sorted_quarters.begin(), sorted_quarters.end());
  std::sort(sorted_whole.begin(), sorted_whole.end());
  const auto rank_text = [&](const std::vector<int>& sorted, int count) {
    // The position of the first count not smaller equals the number of strictly smaller ones.
    const long long below = std::lower_bound(sorted.begin(), sorted.end(), count) - sorted.begin();
    // Adding n before dividing by 2n rounds to nearest: 5000 below out of 10,007 gives 49965,
    // printed as 49.965 in the seven characters of the field.
    const long long thousandths = (below * 200000 + n) / (2 * n);  // rounded, never a tie
    char text[48];
    std::snprintf(text, sizeof text, "%3lld.%03lld", thousandths / 1000, thousandths % 1000);
    return std::string(text);
  };
  std::string expected;
  for (int i = 0; i < kLocations; ++i) {
    expected += " |" + std::string(shown[i] ? rank_text(sorted_quarters, quarters[i]) : "  0.000") + "|" +
                std::string(shown[i] ? rank_text(sorted_whole, whole_counts[i]) : "  0.000") + "\n";
  }
  EXPECT_EQ(columns(b / "geo.dbf", {"PERCENTILE", "IPERC"}), expected);
  EXPECT_TRUE(b.choices.asked().empty());
}

TEST(Ranks, StateLeftForThePercentileLayers) {
  Bench b;
  rank(b, {"Big, XX", "Small, XX", "Tiny, XX"},
       {{"Big, XX", "5", "5", "5"}, {"Small, XX", "1", "1", "1"}, {"Tiny, XX", "0", "0", "0"}});
  WorkAreas& areas = b.run.areas;
  EXPECT_EQ(areas.current(), 1);
  EXPECT_TRUE(areas.eof());
  EXPECT_EQ(areas.table(1)->order(), nullptr);
  EXPECT_EQ(areas.table(1)->filter_text(), "patcount >= vsize");
  int visible_count = 0;
  // Moves the record pointer, so it comes after the eof check. The filter is still set and skips
  // Tiny, XX with its patent count of 0.
  for (areas.go_top(); !areas.eof(); areas.skip()) ++visible_count;
  EXPECT_EQ(visible_count, 2);
  ASSERT_NE(areas.table(2), nullptr);
  EXPECT_EQ(areas.table(2)->alias(), "WORDS");
  EXPECT_NE(areas.table(2)->order(), nullptr);
  EXPECT_EQ(areas.table(3), nullptr);
  if (test::have_perl_xbase()) {
    EXPECT_EQ(test::perl_ntx_walk(b / "word.ntx", 'C'), "1\tBig, XX\n2\tSmall, XX\n3\tTiny, XX\n");
  }
  EXPECT_TRUE(b.choices.asked().empty());
}

TEST(Ranks, FailuresGoThroughTheErrorReport) {
  {
    Bench b;
    test::write_geo(b.dir.path(), named({"A, XX"}));
    ASSERT_TRUE(b.run.areas.use("geo"));
    // The bench has no scripted answer here, so the error ends the run as a QuitRun that carries
    // the report.
    try {
      counts_and_ranks(b.run);
      ADD_FAILURE() << "no error for a missing words.dbf";
    } catch (const QuitRun& q) {
      EXPECT_EQ(q.error.message(), "Error DBFNTX/1001  Open error: words.dbf");
    }
  }
  {
    Bench b;
    test::write_geo(b.dir.path(), named({"A, XX"}));
    test::write_dbf(b / "words.dbf", {{"WORD", 'C', 80}, {"PATCOUNT", 'N', 6}, {"WORDCOUNT", 'N', 6}},
                    {{{"A, XX", "1", "1"}}});
    ASSERT_TRUE(b.run.areas.use("geo"));
    try {
      counts_and_ranks(b.run);
      ADD_FAILURE() << "no error for a missing field";
    } catch (const QuitRun& q) {
      EXPECT_EQ(q.error.message(), "Error BASE/1003  Variable does not exist: FWORDCOUNT");
    }
  }
}

TEST(Ranks, CountTooWideForItsFieldRanksAsZeroAfterDefault) {
  Bench b({Choice::Default});
  test::write_geo(b.dir.path(), named({"Huge, XX", "One, XX"}));
  // 12345.50000 fits these 12 characters but needs 11, one more than WORDCOUNT of the location
  // table has.
  test::write_dbf(b / "words.dbf",
                  {{"WORD", 'C', 80}, {"FWORDCOUNT", 'N', 12, 5}, {"PATCOUNT", 'N', 6}, {"WORDCOUNT", 'N', 6}},
                  {{{"Huge, XX", "12345.5", "1", "1"}}, {{"One, XX", "1", "1", "2"}}});
  ASSERT_TRUE(b.run.areas.use("geo"));
  counts_and_ranks(b.run);
  ASSERT_EQ(b.choices.asked().size(), 1u);
  EXPECT_EQ(b.choices.asked()[0].message(), "Error DBFNTX/1021  Data width error: WORDCOUNT");
  EXPECT_EQ(b.choices.asked()[0].choices(), (std::vector<Choice>{Choice::Quit, Choice::Default}));
  // The overflowed count shows as asterisks but ranks as 0, so it lies below One, XX: 1 * 100 / 2
  // = 50. Huge, XX stays in the divisor.
  EXPECT_EQ(visible(columns(b / "geo.dbf", kCounted)),
            visible(" |**********|     1|      1|  0.000|  0.000\n"
                    " |   1.00000|     1|      2| 50.000| 50.000\n"));
}

}  // namespace
}  // namespace kestrin
