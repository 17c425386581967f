// The cells a terminal console draws from: writes cut at the edges, rows
// scrolled in a ring, and resizes that keep the cells at their places or
// the newest rows.
#include "run/screen_grid.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kestrin {
namespace {

std::vector<std::string> rows_of(const ScreenGrid& g) {
  std::vector<std::string> rows;
  for (int r = 0; r < g.rows(); ++r) rows.push_back(g.row_text(r));
  return rows;
}

TEST(ScreenGrid, WritesAreCutAtTheEdgesAndKeepTheirAttribute) {
  ScreenGrid g(3, 6);
  g.write(0, 4, "abcd", Attr::Field);
  g.write(1, -2, "xyz", Attr::Normal);
  g.write(3, 0, "gone", Attr::Normal);
  g.write(-1, 0, "gone", Attr::Normal);
  EXPECT_EQ(rows_of(g), (std::vector<std::string>{"    ab", "z", ""}));
  EXPECT_EQ(g.row(0)[4], (ScreenGrid::Cell{'a', Attr::Field}));
  EXPECT_EQ(g.row(0)[3], (ScreenGrid::Cell{' ', Attr::Normal}));
}

TEST(ScreenGrid, ScrollingAroundTheRingAndResizing) {
  ScreenGrid g(3, 4);
  for (int i = 1; i <= 7; ++i) {  // each line on the last row, as the echo does
    g.scroll_up();
    g.write(2, 0, "l" + std::to_string(i), Attr::Normal);
  }
  EXPECT_EQ(rows_of(g), (std::vector<std::string>{"l5", "l6", "l7"}));

  ScreenGrid kept = g;
  kept.resize(5, 2);  // cells stay at their rows and columns
  EXPECT_EQ(rows_of(kept), (std::vector<std::string>{"l5", "l6", "l7", "", ""}));
  kept.write(4, 0, "abc", Attr::Normal);
  EXPECT_EQ(kept.row_text(4), "ab");

  ScreenGrid newest = g;
  newest.resize(2, 4, 1);  // the top row dropped: the newest stay
  EXPECT_EQ(rows_of(newest), (std::vector<std::string>{"l6", "l7"}));
  newest.scroll_up();
  EXPECT_EQ(rows_of(newest), (std::vector<std::string>{"l7", ""}));

  g.clear();
  EXPECT_EQ(rows_of(g), (std::vector<std::string>{"", "", ""}));
}

}  // namespace
}  // namespace kestrin
