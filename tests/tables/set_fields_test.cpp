// Several fields of a record stored together: the same bytes and the same
// reports as storing them one after another, with one write when all fit.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "base/error.h"
#include "base/numeric.h"
#include "doubles/scripted_choices.h"
#include "support/dbf_fixture.h"
#include "support/test_support.h"
#include "tables/work_areas.h"

namespace kestrin::test {
namespace {

const std::vector<Col> kCols = {{"A", 'N', 7, 3}, {"NAME", 'C', 6}, {"B", 'N', 4, 0}, {"C", 'N', 5, 1}};

struct Stored {
  std::string bytes;                  // the table file afterwards
  std::vector<std::string> reports;   // what the error report was asked, in order
};

// The table after `store` on its record 2, answering every report with Default.
Stored after(const std::function<void(WorkAreas&)>& store) {
  TempDir dir;
  write_dbf(dir / "t.dbf", kCols, {{{"1.000", "one", "1", "1.0"}}, {{"2.000", "two", "2", "2.0"}}});
  ScriptedChoices choices(std::vector<Choice>(8, Choice::Default));
  ErrorReport report(choices);
  {
    WorkAreas areas(dir.path(), report);
    areas.use("t");
    areas.go_to(2);
    store(areas);
    areas.close_all();
  }
  Stored s;
  s.bytes = read_file(dir / "t.dbf");
  for (const RuntimeError& e : choices.asked()) s.reports.push_back(e.description + ": " + e.operation);
  return s;
}

struct Case {
  const char* what;
  Value a, b, c;
  std::size_t reports;  // data width errors asked
};

TEST(SetFields, StoresAsOneByOneWould) {
  const Case cases[] = {
      {"all fit, the text field between them kept", Value(decimal(12.3456, 4)), Value(whole(77)), Value(decimal(-3.25, 2)), 0},
      {"the middle one too wide", Value(decimal(1.5, 1)), Value(whole(123456)), Value(decimal(9.95, 2)), 1},
      {"the first one too wide", Value(decimal(1e9, 0)), Value(whole(5)), Value(decimal(0.05, 2)), 1},
  };
  for (const Case& c : cases) {
    const Stored together = after([&](WorkAreas& a) { a.set_fields({{"A", c.a}, {"b", c.b}, {"C", c.c}}); });
    const Stored one_by_one = after([&](WorkAreas& a) {
      a.set("A", c.a);
      a.set("b", c.b);
      a.set("C", c.c);
    });
    EXPECT_EQ(visible(together.bytes), visible(one_by_one.bytes)) << c.what;
    EXPECT_EQ(together.reports, one_by_one.reports) << c.what;
    EXPECT_EQ(together.reports.size(), c.reports) << c.what;
  }
}

TEST(SetFields, TheStoredRecordReadsBack) {
  const Stored s = after([](WorkAreas& a) {
    a.set_fields({{"C", Value(decimal(4.44, 2))}, {"A", Value(whole(3))}});
    EXPECT_EQ(a.text("A"), "  3.000");
    EXPECT_EQ(a.text("NAME"), "two   ");
    EXPECT_EQ(a.text("C"), "  4.4");
  });
  TempDir dir;
  write_file(dir / "t.dbf", s.bytes);
  const DbfContents t = read_dbf(dir / "t.dbf");
  ASSERT_EQ(t.rows.size(), 2u);
  EXPECT_EQ(t.rows[1].values[0], "  3.000");
  EXPECT_EQ(t.rows[1].values[3], "  4.4");
  EXPECT_TRUE(s.reports.empty());
}

}  // namespace
}  // namespace kestrin::test
