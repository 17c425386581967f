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

}  // namespace
}  // namespace kestrin::test
