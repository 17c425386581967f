// Numbers stored in bulk (tables/number_stores.h): the file holds what
// Table::store leaves storing them one record after another, whatever the
// order of the records, with the same reports; the table's reads afterwards
// see every change, though the pages were let go of before the writes.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "base/error.h"
#include "base/numeric.h"
#include "doubles/scripted_choices.h"
#include "support/dbf_fixture.h"
#include "support/test_support.h"
#include "tables/number_stores.h"
#include "tables/work_areas.h"

namespace kestrin::test {
namespace {

// A text field between the numbers, so that the span written carries it.
const std::vector<Col> kCols = {{"NAME", 'C', 12}, {"A", 'N', 8, 3}, {"TAG", 'C', 3}, {"B", 'N', 5, 0}};
constexpr std::uint32_t kRecords = 20000;  // 30 bytes a record: about 150 pages

// The numbers of record r (1-based); a `wide` record's B does not fit.
std::array<Numeric, 2> values_of(std::uint32_t r, std::uint32_t wide) {
  const Numeric a = decimal(static_cast<double>(r % 977) * 1.25 - 300.0, 3);
  const Numeric b = r == wide ? whole(1234567) : whole(static_cast<std::int64_t>(r % 50000) - 9999);
  return {a, b};
}

struct Stored {
  std::string bytes;                 // the table file afterwards
  std::vector<std::string> reports;  // what the error report was asked, in order
  std::vector<std::string> read;     // A and B as the table reads them after the stores, by record
  bool mapped = false;
};

// The table after storing A and B into `records` (in that order), each
// report answered with Default, in bulk or one record at a time.
Stored after(const std::vector<std::uint32_t>& records, std::uint32_t wide, bool bulk) {
  TempDir dir;
  std::vector<Row> rows;
  for (std::uint32_t r = 1; r <= kRecords; ++r)
    rows.push_back({{"place " + std::to_string(r), "1.000", "t" + std::to_string(r % 10), "7"}});
  write_dbf(dir / "t.dbf", kCols, rows);
  ScriptedChoices choices(std::vector<Choice>(8, Choice::Default));
  ErrorReport report(choices);
  Stored s;
  {
    WorkAreas areas(dir.path(), report);
    areas.use("t");
    Table& t = areas.in_use("TEST");
    s.mapped = !t.file().records_in_place().empty();
    const FieldRef fields[2] = {t.field_ref("A", "TEST"), t.field_ref("B", "TEST")};
    if (bulk) {
      store_numbers(t, fields, records,
                    [&](std::size_t k, Numeric* out) {
                      const auto v = values_of(records[k], wide);
                      out[0] = v[0];
                      out[1] = v[1];
                    },
                    "FIELDPUT");
    } else {
      for (const std::uint32_t r : records) {
        const auto v = values_of(r, wide);
        t.go_to(r);
        t.store({{fields[0], v[0]}, {fields[1], v[1]}}, "FIELDPUT");
      }
    }
    for (std::uint32_t r = 1; r <= kRecords; ++r) {
      const Record here = t.record(r);
      s.read.push_back(std::string(here.text(fields[0])) + "|" + std::string(here.text(fields[1])));
    }
    areas.close_all();
  }
  s.bytes = read_file(dir / "t.dbf");
  for (const RuntimeError& e : choices.asked()) s.reports.push_back(e.description + ": " + e.operation);
  return s;
}

TEST(StoreNumbers, LeavesWhatStoringOneByOneLeaves) {
  std::vector<std::uint32_t> in_order(kRecords);
  std::iota(in_order.begin(), in_order.end(), 1u);
  std::vector<std::uint32_t> shuffled = in_order;
  std::shuffle(shuffled.begin(), shuffled.end(), std::mt19937(20));
  std::vector<std::uint32_t> some;  // every third record of the second half
  for (std::uint32_t r = kRecords / 2; r <= kRecords; r += 3) some.push_back(r);
  struct Case {
    const char* what;
    std::vector<std::uint32_t> records;
    std::uint32_t wide;  // the record whose B is too wide (0: none)
    std::size_t reports;
  };
  const Case cases[] = {
      {"every record in record order", in_order, 0, 0},
      {"every record in no order, one too wide", shuffled, 12345, 1},
      {"a few records of the second half", some, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Stored bulk = after(c.records, c.wide, true);
    const Stored one_by_one = after(c.records, c.wide, false);
    EXPECT_TRUE(bulk.mapped) << "the bulk path is the mapped one";
    EXPECT_EQ(bulk.reports.size(), c.reports);
    EXPECT_EQ(bulk.reports, one_by_one.reports);
    EXPECT_EQ(bulk.read, one_by_one.read);
    EXPECT_TRUE(bulk.bytes == one_by_one.bytes) << "the files differ";
    // The stores reached the file: a record stored differs from its start.
    const std::uint32_t first = c.records.front();
    EXPECT_NE(bulk.read[first - 1], std::string("   1.000|    7"));
  }
}

}  // namespace
}  // namespace kestrin::test
