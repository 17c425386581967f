// The in-memory screen behaves as the terminal does: cutting at the right
// edge, echo on the next row with scrolling on the last one, clear.
#include "doubles/memory_console.h"

#include <gtest/gtest.h>

namespace kestrin {
namespace {

TEST(MemoryConsole, WriteAtCutsAtTheRightEdge) {
  MemoryConsole con(5, 10);
  con.write_at(1, 6, "abcdefgh", Attr::Field);
  EXPECT_EQ(con.row_text(1), "      abcd");
  EXPECT_EQ(con.attr_at(1, 5), Attr::Normal);
  EXPECT_EQ(con.attr_at(1, 9), Attr::Field);
  EXPECT_EQ(con.cursor_row(), 1);
  // Four characters fit from column 6, and the cursor ends at 6 + 4 = 10, one past the last
  // column.
  EXPECT_EQ(con.cursor_col(), 10);
  con.write_at(2, 0, "xy");
  EXPECT_EQ(con.cursor_col(), 2);
  con.write_at(7, 0, "off the screen");  // ignored, no harm
  // The write to row 7 was dropped, not moved up to the last row.
  EXPECT_EQ(con.row_text(4), "          ");
}

TEST(MemoryConsole, EchoStartsANewRowAndScrollsOnTheLast) {
  MemoryConsole con(4, 6);
  con.clear();
  con.echo_line("one");
  // An echo moves down before it writes, so after a clear row 0 stays blank.
  EXPECT_EQ(con.row_text(0), "      ");
  EXPECT_EQ(con.row_text(1), "one   ");
  con.echo_line("two");
  con.echo_line("three-and-more");
  EXPECT_EQ(con.row_text(3), "three-");
  // The third line already sits on the last row, so this echo and the empty one scroll by a row
  // each, pushing out the blank top row and then "one".
  con.echo_line("four");
  con.echo_line("");
  EXPECT_EQ(con.row_text(0), "two   ");
  EXPECT_EQ(con.row_text(1), "three-");
  EXPECT_EQ(con.row_text(2), "four  ");
  EXPECT_EQ(con.row_text(3), "      ");
  EXPECT_EQ(con.cursor_row(), 3);
  EXPECT_EQ(con.cursor_col(), 0);
  // The list of echoed lines keeps the full text, although the screen cut "three-and-more" at six
  // columns.
  std::vector<std::string> expected = {"one", "two", "three-and-more", "four", ""};
  EXPECT_EQ(con.echoed(), expected);
}

TEST(MemoryConsole, EchoFollowsTheCursorOfTheLastWrite) {
  MemoryConsole con(25, 80);
  con.write_at(17, 2, " Please wait! ");
  con.echo_line("next");
  // The echo goes to the row below the last write and starts at column 0, not under the end of the
  // text.
  EXPECT_EQ(con.text_at(18, 0, 5), "next ");
}

TEST(MemoryConsole, ClearBlanksEveryCellAndHomesTheCursor) {
  MemoryConsole con(3, 4);
  con.write_at(2, 1, "abc", Attr::Box);
  con.clear();
  for (int r = 0; r < 3; ++r) EXPECT_EQ(con.row_text(r), "    ");
  EXPECT_EQ(con.attr_at(2, 1), Attr::Normal);
  EXPECT_EQ(con.cursor_row(), 0);
  EXPECT_EQ(con.cursor_col(), 0);
  // Only the call above is counted; setting up the console adds nothing.
  EXPECT_EQ(con.clears(), 1);
}

TEST(MemoryConsole, KeysComeFromTheQueueThenEndOfInput) {
  MemoryConsole con;
  con.type("a");
  con.feed(KeyCode::Enter);
  EXPECT_EQ(con.keys_left(), 2u);
  EXPECT_EQ(con.read_key(), char_key('a'));
  EXPECT_EQ(con.read_key(), key(KeyCode::Enter));
  EXPECT_EQ(con.read_key(), key(KeyCode::EndOfInput));
  // The end of input repeats, so code that asks again after it gets the same answer.
  EXPECT_EQ(con.read_key(), key(KeyCode::EndOfInput));
}

}  // namespace
}  // namespace kestrin
