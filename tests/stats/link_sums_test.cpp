// The links' sums gathered in one pass against the seek and walk per
// location that they stand for, on links whose names begin with each other,
// hold bytes below the blank, are blank or longer than CITY, and whose
// patent numbers are sought whole, cut or as a start of longer keys, in a
// ti.dbf with or without a filter, and a city order as built or changed;
// citation counts with decimals, whole, or so large that their sums pass 64
// bits; and a temp2.dbf long enough to be read in several blocks.
#include "stats/link_sums.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "stats/stage_bench.h"

namespace kestrin {
namespace {

using test::Bench;

// The sums as the walk makes them: area 2 temp2.dbf in city.ntx order, area
// 3 ti.dbf in nr.ntx order.
LinkSum walked(WorkAreas& areas, const std::string& vword) {
  LinkSum s;
  areas.select(2);
  areas.seek(Value(vword));
  while (!areas.eof() && text_exact(vword, trim(areas.text("CITY")))) {
    const std::string vnr = areas.text("NR");
    areas.select(3);
    areas.seek(Value(vnr));
    s.tc = s.tc + areas.num("TC");
    if (areas.deleted()) s.observed = s.observed + whole(1);
    areas.select(2);
    areas.skip();
  }
  return s;
}

const std::vector<std::string> kNames = {
    "Ab",       "Ab, X",   "Ab, XY",   "",         "Ab\x01",  "Ab  \x01z", "Ab\tc",     "Abc",
    " Ab",      "Ab, X ",  "Zz, Q",    "\x01",     "Ab, XYZW12", "Ab, XYZW123", "Ab, XYZW12345", "Zz",
};

enum class Counts { Decimal, Whole, Huge };

struct Shape {
  const char* what;
  int ti_nr_width;  // the key of nr.ntx; temp2's NR is C(6)
  bool ti_filtered = false;  // seeks then skip every fourth patent
  bool city_order_changed = false;  // city.ntx no longer as built
  Counts counts = Counts::Decimal;
  int links = 600;  // more than 2 MiB of temp2.dbf are read a block at a time
};

// A citation count's text and the TC field it goes in.
std::string count_text(Counts counts, std::mt19937& random) {
  switch (counts) {
    case Counts::Decimal:
      return std::to_string(random() % 40) + "." + std::to_string(random() % 100);
    case Counts::Whole:
      return std::to_string(random() % 40);
    case Counts::Huge:  // a few of these pass 2^63 together
      return std::to_string(random() % 2 == 0 ? 4000000000000000000ULL + random() : random() % 40);
  }
  return "";
}

test::Col count_field(Counts counts) {
  switch (counts) {
    case Counts::Decimal: return {"TC", 'N', 8, 2};
    case Counts::Whole: return {"TC", 'N', 6};
    case Counts::Huge: return {"TC", 'N', 19};
  }
  return {"TC", 'N', 8, 2};
}

// The same number, down to its kind and display width.
void expect_same(const Numeric& got, const Numeric& want, const std::string& what) {
  EXPECT_EQ(got.kind, want.kind) << what;
  EXPECT_EQ(got.whole, want.whole) << what;
  EXPECT_EQ(got.decimal, want.decimal) << what;
  EXPECT_EQ(got.width, want.width) << what;
  EXPECT_EQ(got.decimals, want.decimals) << what;
}

class LinkSumsTest : public ::testing::TestWithParam<Shape> {};

TEST_P(LinkSumsTest, AreTheSumsOfTheWalks) {
  const Shape& shape = GetParam();
  std::mt19937 random(7);
  Bench b;
  std::vector<test::Row> links;
  for (int i = 0; i < shape.links; ++i) {
    std::string name = kNames[random() % kNames.size()];
    std::string nr = "n" + std::to_string(1 + random() % 70);  // n61..n70 are in no ti.dbf
    links.push_back({{"P", nr, name}});
  }
  test::write_dbf(b / "temp2.dbf", {{"PATNR", 'C', 4}, {"NR", 'C', 6}, {"CITY", 'C', 12}}, links);
  std::vector<test::Row> patents;
  for (int i = 1; i <= 60; ++i) {
    const std::string tc = count_text(shape.counts, random);
    patents.push_back({{"n" + std::to_string(i), tc}, random() % 3 == 0});
  }
  test::write_dbf(b / "ti.dbf", {{"NR", 'C', shape.ti_nr_width}, count_field(shape.counts)}, patents);

  WorkAreas& areas = b.run.areas;
  areas.select(2);
  ASSERT_TRUE(areas.use("temp2"));
  ASSERT_TRUE(areas.create_index("city", "city"));
  if (shape.city_order_changed) {  // a key stored again as it was
    areas.go_to(1);
    areas.set("CITY", Value(areas.text("CITY")));
  }
  areas.select(3);
  ASSERT_TRUE(areas.use("ti"));
  ASSERT_TRUE(areas.create_index("nr", "nr"));
  if (shape.ti_filtered) {
    Table* ti = areas.table(3);
    ti->set_filter([ti] { return ti->recno() % 4 != 0; }, "RECNO() % 4 != 0");
  }

  LinkSums sums(areas);
  EXPECT_EQ(areas.current(), 3);
  // The runs of every name found at once, on the cores, give the same sums.
  LinkSums together(areas);
  ASSERT_TRUE(together.finds_at_once());
  std::vector<std::string> vwords;
  for (const std::string& name : kNames) vwords.push_back(trim(name));
  const std::vector<std::string_view> views(vwords.begin(), vwords.end());
  const std::vector<std::uint32_t> runs = together.runs_of(views);
  ASSERT_EQ(runs.size(), vwords.size());
  int with_links = 0;
  int passed_64_bits = 0;
  for (std::size_t i = 0; i < vwords.size(); ++i) {
    const std::string& vword = vwords[i];
    const LinkSum want = walked(areas, vword);
    const LinkSum got = sums.of(vword);
    expect_same(got.tc, want.tc, test::visible(vword));
    expect_same(got.observed, want.observed, test::visible(vword));
    const LinkSum at_once = together.of_run(runs[i]);
    expect_same(at_once.tc, want.tc, test::visible(vword) + " found at once");
    expect_same(at_once.observed, want.observed, test::visible(vword) + " found at once");
    with_links += want.tc > whole(0);
    passed_64_bits += !want.tc.is_whole() && shape.counts == Counts::Huge;
  }
  EXPECT_GE(with_links, 8) << "the walks should find links for most names";
  if (shape.counts == Counts::Huge) {
    EXPECT_GE(passed_64_bits, 2) << "some sums should pass 64 bits";
  }
  // "Ab" has links of its own, but its seek lands on "Ab\x01" (or on "Ab",
  // blanks, then a low byte) first.
  EXPECT_EQ(str(sums.of("Ab").tc), str(whole(0)));
}

INSTANTIATE_TEST_SUITE_P(Widths, LinkSumsTest,
                         ::testing::Values(Shape{"NrKeyNarrowerThanTheSoughtText", 4},
                                           Shape{"NrKeyAsWide", 6}, Shape{"NrKeyWider", 8},
                                           Shape{"PatentsFiltered", 6, true},
                                           Shape{"CityOrderChanged", 6, false, true},
                                           Shape{"WholeCounts", 6, false, false, Counts::Whole},
                                           Shape{"CountsPassing64Bits", 6, false, false, Counts::Huge},
                                           Shape{"WholeCountsFiltered", 6, true, false, Counts::Whole},
                                           Shape{"LinksReadInBlocks", 6, false, false, Counts::Whole, 100000}),
                         [](const auto& info) { return std::string(info.param.what); });

// Without city.ntx (its build failed and "Default" was taken) the walk's
// seek finds no link, nor do the sums; with it they find the link.
TEST(LinkSums, WithoutTheCityOrderNoLinkIsFound) {
  Bench b;
  test::write_dbf(b / "temp2.dbf", {{"NR", 'C', 6}, {"CITY", 'C', 12}}, {{{"n1", "A"}}});
  test::write_dbf(b / "ti.dbf", {{"NR", 'C', 6}, {"TC", 'N', 6}}, {{{"n1", "3"}}});
  WorkAreas& areas = b.run.areas;
  areas.select(3);
  ASSERT_TRUE(areas.use("ti"));
  ASSERT_TRUE(areas.create_index("nr", "nr"));
  areas.select(2);
  ASSERT_TRUE(areas.use("temp2"));
  EXPECT_EQ(str(LinkSums(areas).of("A").tc), str(walked(areas, "A").tc));
  EXPECT_EQ(str(LinkSums(areas).of("A").tc), str(whole(0)));
  ASSERT_TRUE(areas.create_index("city", "city"));
  EXPECT_EQ(str(LinkSums(areas).of("A").tc), str(whole(3)));
}

}  // namespace
}  // namespace kestrin
