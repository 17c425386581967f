// Whole runs of the real program on small folders whose values sit where a
// careless reading loses them: a location name holding the byte 0x1A,
// whole numbers past 2^53, links whose CITY is the whole location name, a
// link table without CITY. Each run's files are compared byte for byte with
// what the run must leave, or with the run of a twin folder that holds the
// same data in the plain form.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/dbf_fixture.h"
#include "support/small_inputs.h"
#include "support/test_support.h"

namespace kestrin::test {
namespace {

namespace fs = std::filesystem;

const char* const kLayerFiles[] = {"ztest.txt", "iztest.txt", "patents.txt", "ipatents.txt"};

std::string replaced(std::string s, std::string_view from, std::string_view to) {
  for (std::size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size()))
    s.replace(at, from.size(), to);
  return s;
}

std::size_t count_of(std::string_view s, std::string_view part) {
  std::size_t n = 0;
  for (std::size_t at = s.find(part); at != std::string_view::npos; at = s.find(part, at + 1)) ++n;
  return n;
}

// ---- a location name holding 0x1A ----

// The small inputs with "Lakeside, US" spelt "Lake<1A>side, US" in geo.txt
// and words.dbf, and the link matrix of another program, whose cells link
// it with two other towns: its trackpoint lines carry the byte.
TEST(EndOfFileByteInAName, EveryLayerFileEndsWithTheWholeNetwork) {
  TempDir dir;
  write_inputs(dir.path());
  write_link_matrix(dir.path());
  const std::string name("Lake\x1Aside, US");
  write_file(dir / "geo.txt", replaced(read_file(dir / "geo.txt"), "Lakeside, US", name));
  write_words(dir.path(), {{"Paris, FR", "3.00000", "4", "5"},
                           {"Amsterdam, NL", "0.83333", "2", "2"},
                           {"Hillview NY, US", "0.66667", "2", "2"},
                           {"Jerusalem, IL", "0.50000", "1", "1"},
                           {name, "2.00000", "3", "4"},
                           {"Paris, FRANCE", "0.50000", "1", "1"}});

  Result r = run_program({KESTRIN_BINARY}, dir.path(), "\r\r");
  ASSERT_EQ(r.status, 0) << r.err;

  const std::string network = read_file(dir / "network.txt");
  ASSERT_FALSE(network.empty());
  ASSERT_EQ(network.back(), '\x1A') << "closing the spool ends network.txt with its mark";
  const std::string appended = network.substr(0, network.size() - 1);
  // The byte lies in the middle, before later trackpoints.
  ASSERT_EQ(count_of(appended, "Lake\x1Aside"), 4u) << visible(network);
  ASSERT_LT(appended.find('\x1A'), appended.rfind("\r\nT,"));
  for (const char* layer : kLayerFiles) {
    const std::string bytes = read_file(dir / layer);
    ASSERT_GE(bytes.size(), appended.size()) << layer;
    EXPECT_EQ(visible(bytes.substr(bytes.size() - appended.size())), visible(appended)) << layer;
    // Before the network: the layer's own lines, without a track point.
    EXPECT_EQ(bytes.substr(0, bytes.size() - appended.size()).find("\r\nT,"), std::string::npos) << layer;
  }
}

// ---- whole numbers past 2^53 ----

// 2^53 and 2^53 + 1 share one double: read as doubles, they tie.
const char* const kTwoTo53 = "9007199254740992";
const char* const kTwoTo53AndOne = "9007199254740993";

// Numeric PATNR in both tables: the relation gives each link the NR of the
// patent of exactly its number. The twin folder holds 1 and 2 instead.
TEST(WholeNumbersPastTwoToThe53, LinksFindTheirOwnPatent) {
  TempDir big;
  TempDir small;
  for (const TempDir* d : {&big, &small}) {
    write_inputs(d->path());
    const std::string lower = d == &big ? kTwoTo53 : "1";
    const std::string upper = d == &big ? kTwoTo53AndOne : "2";
    write_dbf(*d / "ti.dbf", {{"PATNR", 'N', 19}, {"NR", 'C', 8}, {"TC", 'N', 6}},
              {{{lower, "", "9"}}, {{upper, "", "7"}}, {{"5", "", "3"}}});
    write_dbf(*d / "temp2.dbf",
              {{"PATNR", 'N', 19}, {"NR", 'C', 8}, {"CITY", 'C', 40}, {"STATE", 'C', 4}, {"COUNTRY", 'C', 4}},
              {{{upper, "", "Paris", "", "FR"}},
               {{upper, "", "Lakeside", "", "US"}},
               {{lower, "", "Amsterdam", "", "NL"}},
               {{lower, "", "Paris", "", "FR"}},
               {{"5", "", "Lakeside", "", "US"}},
               {{"5", "", "Hillview", "NY", "US"}}});
    Result r = run_program({KESTRIN_BINARY}, d->path(), "\r\ry");
    ASSERT_EQ(r.status, 0) << r.err;
  }
  std::string numbers;
  for (const Row& link : read_dbf(big / "temp2.dbf").rows) numbers += link.values[1] + "|";
  EXPECT_EQ(numbers, "n2      |n2      |n1      |n1      |n3      |n3      |");
  for (const char* file : {"temp2.dbf", "matrix.dbf", "coocc.dbf"}) {
    std::vector<Row> a = read_dbf(big / file).rows, b = read_dbf(small / file).rows;
    ASSERT_EQ(a.size(), b.size()) << file;
    for (std::size_t i = 0; i < a.size(); ++i)
      for (std::size_t c = 0; c < a[i].values.size(); ++c)
        if (std::string_view(file) != "temp2.dbf" || c != 0) {  // PATNR itself differs
          EXPECT_EQ(a[i].values[c], b[i].values[c]) << file << " record " << i + 1 << " field " << c + 1;
        }
  }
  for (const char* file :
       {"coocc.txt", "network.txt", "ztest.txt", "iztest.txt", "patents.txt", "ipatents.txt"})
    EXPECT_EQ(visible(read_file(big / file)), visible(read_file(small / file))) << file;
}

// TC of 2^53 + 1 is the highest: at the level of 25 the one patent marked as
// top-cited is that one, not the one of 2^53 before it in record order.
// The citation sums of the two towns do not fit geo.dbf's TC and ITC: their
// four reports are answered Default (Tab, Enter). The twin folder holds 10
// and 11 instead.
TEST(WholeNumbersPastTwoToThe53, TheTopCitedMarkFallsOnTheHighestCount) {
  TempDir big;
  TempDir small;
  for (const TempDir* d : {&big, &small}) {
    write_inputs(d->path());
    write_dbf(*d / "ti.dbf", {{"PATNR", 'C', 10}, {"NR", 'C', 8}, {"TC", 'N', 19}},
              {{{"P1", "n1", d == &big ? kTwoTo53 : "10"}},
               {{"P2", "n2", d == &big ? kTwoTo53AndOne : "11"}},
               {{"P3", "n3", "3"}},
               {{"P4", "n4", "1"}}});
    write_temp2(d->path(), {{"P1", "Paris, FR", "", "FR", "n1"},
                            {"P2", "Lakeside, US", "", "US", "n2"},
                            {"P3", "Amsterdam, NL", "", "NL", "n3"},
                            {"P4", "Paris, FR", "", "FR", "n4"}});
  }
  Result b = run_program({KESTRIN_BINARY}, big.path(), "\r\r\r\t\r\t\r\t\r\t\r");
  ASSERT_EQ(b.status, 0) << b.err;
  EXPECT_EQ(count_of(b.err, "Error DBFNTX/1021  Data width error: TC\n"), 2u) << b.err;
  EXPECT_EQ(count_of(b.err, "Error DBFNTX/1021  Data width error: ITC\n"), 2u) << b.err;
  Result s = run_program({KESTRIN_BINARY}, small.path(), "\r\r\r");
  ASSERT_EQ(s.status, 0) << s.err;
  for (const char* file : {"ztest.txt", "iztest.txt"})
    EXPECT_EQ(visible(read_file(big / file)), visible(read_file(small / file))) << file;
  EXPECT_THAT(read_file(big / "ztest.txt"),
              ::testing::HasSubstr("Lakeside; US,N of patents = 3; top-25% (obs/exp)=(1.0/"));
}

// ---- links whose CITY is the whole location name ----

// One link as the tool chain may write it: the bare place with STATE and
// COUNTRY, or the whole location name in CITY.
struct LinkForms {
  const char* patnr;
  const char* place;
  const char* state;
  const char* country;
  const char* whole_name;
};

const LinkForms kLinkForms[] = {
    {"P1", "Paris", "", "FR", "Paris, FR"},  // a whole name that also begins Paris, FRANCE
    {"P1", "Amsterdam", "", "NL", "Amsterdam, NL"},
    {"P2", "Paris", "", "FR", "Paris, FR"},
    {"P3", "Amsterdam", "", "NL", "Amsterdam, NL"},
    {"P3", "Hillview", "NY", "US", "Hillview NY, US"},
    {"P3", "Lakeside", "", "US", "Lakeside, US"},
    {"P4", "Jerusalem", "", "IL", "Jerusalem, IL"},
    {"P4", "Paris", "", "FR", "Paris, FR"},
    {"P5", "Lakeside", "", "US", "Lakeside, US"},
    {"P6", "Hillview", "NY", "US", "Hillview NY, US"},
    {"P6", "Lakeside", "", "US", "Lakeside, US"},
    {"P6", "Lakeside", "", "US", "Lakeside, US"},
    {"P6", "Berlin", "", "DE", "Berlin, DE"},  // no such location either way
    {"P2", "Paris", " X", "FR", "Paris, FR"},  // a state of a blank and X counts as none
};

void write_links(const fs::path& dir, bool whole_names) {
  std::vector<Link> links;
  for (const LinkForms& l : kLinkForms)
    links.push_back({l.patnr, whole_names ? l.whole_name : l.place, l.state, l.country});
  write_temp2(dir, links);
}

std::string masked_table(const fs::path& file) {
  std::string bytes = read_file(file);
  if (bytes.size() >= 4) bytes.replace(1, 3, "\x7E\x01\x01", 3);  // the day of the run
  return bytes;
}

// The link matrix generated from whole-name links is the one generated from
// the same links as bare places: both find the same locations.
TEST(WholeNameCity, LinkMatrixAsFromTheBarePlaces) {
  TempDir bare;
  TempDir whole;
  for (const TempDir* d : {&bare, &whole}) {
    write_inputs(d->path());
    write_links(d->path(), d == &whole);
  }
  for (const TempDir* d : {&bare, &whole}) {
    Result r = run_program({KESTRIN_BINARY}, d->path(), "\r\ry");
    ASSERT_EQ(r.status, 0) << r.err;
  }
  for (const char* file : {"matrix.dbf", "coocc.dbf"})
    EXPECT_EQ(visible(masked_table(whole / file)), visible(masked_table(bare / file))) << file;
  for (const char* file : {"coocc.txt", "network.txt"})
    EXPECT_EQ(visible(read_file(whole / file)), visible(read_file(bare / file))) << file;
  // Not all zeros: the links count (P3 once and P6 twice in both towns).
  EXPECT_THAT(read_file(whole / "coocc.txt"), ::testing::HasSubstr(",3,"));
  EXPECT_THAT(read_file(whole / "network.txt"), ::testing::HasSubstr("Hillview NY---Lakeside,weight = 3"));
}

// ---- a link table without CITY ----

// The run stops at the first link, when it reads CITY, with the report; the
// occurrence matrix holds then its record of zeros per patent, which were
// appended before the links were read.
TEST(LinksWithoutCity, StopAfterTheZeroRecordsOfTheOccurrenceMatrix) {
  TempDir dir;
  write_inputs(dir.path());
  write_dbf(dir / "temp2.dbf",
            {{"PATNR", 'C', 10}, {"NR", 'C', 8}, {"TOWN", 'C', 40}, {"STATE", 'C', 4}, {"COUNTRY", 'C', 4}},
            {{{"P1", "", "Paris", "", "FR"}}, {{"P2", "", "Paris", "", "FR"}}});

  Result r = run_program({KESTRIN_BINARY}, dir.path(), "\r\ry");
  EXPECT_EQ(r.status, 1);
  ASSERT_THAT(r.err,
              ::testing::StartsWith("Error BASE/1003  Variable does not exist: CITY\n[Quit]  Retry\n"));
  EXPECT_THAT(r.err, ::testing::HasSubstr("\r\nCalled from COOCC(18)  "));

  const DbfContents matrix = read_dbf(dir / "matrix.dbf");
  ASSERT_EQ(matrix.cols.size(), 6u);
  ASSERT_EQ(matrix.rows.size(), 7u);  // one per patent of ti.dbf
  for (const Row& row : matrix.rows)
    for (const std::string& cell : row.values) EXPECT_EQ(cell, "     0");
  if (have_perl_xbase()) {
    const std::string zeros = "0|0|0|0|0|0|0\n";
    std::string all;
    for (int i = 0; i < 7; ++i) all += zeros;
    EXPECT_EQ(perl_dbf_rows(dir / "matrix.dbf"), all);
  }
}

}  // namespace
}  // namespace kestrin::test
