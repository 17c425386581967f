// Whole runs of the real program on medium generated folders (400 towns,
// 3,000 patents, 9,000 links), one for each way a run can go. Every file
// the run leaves, and its standard output, must have the same bytes as the
// runs recorded in tests/bench_outputs/expected/<case>.txt: one line per
// file, its name and the 64-bit FNV-1a digest of its bytes in hexadecimal
// (the date in a table's header masked: it is the day of the run), and its
// summary on standard error the text of <case>.stderr. The
// folders are large enough that every stage meets skewed town sizes, several
// links per patent, names that are the start of other names and geocoded
// places without patents, so a faster method that changes a byte shows here.
//
// KESTRIN_UPDATE_EXPECTED=1 writes the digest lists from the run instead.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>

#include "sample/sample_data.h"
#include "support/test_support.h"

namespace kestrin::test {
namespace {

namespace fs = std::filesystem;

struct Case {
  const char* name;
  const char* keys;  // typed on standard input
  int geo_extra;
  bool city_is_full_name;
  bool link_matrix;
};

const Case kCases[] = {
    // The link matrix generated: CITY holds the bare place; some geocoded
    // places have no words.dbf record and cut the network scans short.
    {"generate", "\r\ry", 40, false, false},
    // No link matrix, and as many geocoded places again without patents.
    {"no-links", "\r\r\r", 400, true, false},
    // A link matrix from the other program; level 10, minimum size 2.
    {"matrix-given", "10\r2\r", 40, true, true},
};

std::uint64_t fnv1a(const std::string& bytes) {
  std::uint64_t h = 14695981039346656037ULL;
  for (unsigned char c : bytes) {
    h ^= c;
    h *= 1099511628211ULL;
  }
  return h;
}

std::string hex(std::uint64_t v) {
  static const char* kDigits = "0123456789abcdef";
  std::string s(16, '0');
  for (int i = 15; i >= 0; --i, v >>= 4) s[static_cast<std::size_t>(i)] = kDigits[v & 15];
  return s;
}

std::string masked(const fs::path& file, std::string bytes) {
  if (file.extension() == ".dbf" && bytes.size() >= 4) bytes.replace(1, 3, "\x7E\x01\x01", 3);
  return bytes;
}

class MediumRun : public ::testing::TestWithParam<Case> {};

TEST_P(MediumRun, LeavesTheRecordedBytes) {
  const Case& c = GetParam();
  TempDir dir;
  sample::Shape shape;
  shape.towns = 400;
  shape.patents = 3000;
  shape.links = 9000;
  shape.geo_extra = c.geo_extra;
  shape.seed = 6;
  shape.city_is_full_name = c.city_is_full_name;
  shape.link_matrix = c.link_matrix;
  shape.town_list = fs::path(KESTRIN_SOURCE_DIR) / "sample" / "towns.tsv";
  sample::Written w = sample::write_sample(dir.path(), shape);
  ASSERT_EQ(w.towns, 400);
  ASSERT_EQ(w.links, 9000);

  Result r = run_program({KESTRIN_BINARY}, dir.path(), c.keys);
  ASSERT_EQ(r.status, 0) << r.err;

  std::map<std::string, std::string> files;  // name order
  for (const auto& e : fs::directory_iterator(dir.path())) {
    std::string name = e.path().filename().string();
    files[name] = masked(name, read_file(e.path()));
  }
  files["(standard output)"] = r.out;
  std::string digests;
  for (const auto& [name, bytes] : files) digests += name + " " + hex(fnv1a(bytes)) + "\n";

  fs::path expected = fs::path(KESTRIN_SOURCE_DIR) / "tests" / "bench_outputs" / "expected" / (std::string(c.name) + ".txt");
  // The run's summary on standard error, as text.
  fs::path expected_err = fs::path(expected).replace_extension(".stderr");
  if (std::getenv("KESTRIN_UPDATE_EXPECTED")) {
    fs::create_directories(expected.parent_path());
    write_file(expected, digests);
    write_file(expected_err, r.err);
    GTEST_SKIP() << "digests written to " << expected;
  }
  EXPECT_EQ(digests, read_file(expected));
  EXPECT_EQ(r.err, read_file(expected_err));
}

INSTANTIATE_TEST_SUITE_P(Cases, MediumRun, ::testing::ValuesIn(kCases),
                         [](const auto& info) {
                           std::string n = info.param.name;
                           for (auto& ch : n)
                             if (ch == '-') ch = '_';
                           return n;
                         });

// The digest itself: the published FNV-1a 64 values of the empty text and of "a".
TEST(Fnv1a, KnownValues) {
  EXPECT_EQ(hex(fnv1a("")), "cbf29ce484222325");
  EXPECT_EQ(hex(fnv1a("a")), "af63dc4c8601ec8c");
}

}  // namespace
}  // namespace kestrin::test
