// The run-time error report's message box: its keys, its place and colours,
// and the screen it leaves behind.
#include <gtest/gtest.h>

#include "doubles/memory_console.h"
#include "key_script.h"
#include "run/console.h"

namespace kestrin {
namespace {

using test::feed_script;

// With an OS code of 2, the box gets a second message line, "(DOS Error 2)", under the one built
// from subsystem, code, description and filename. The two flags decide which choices stand beside
// Quit, so one error serves for every row of the table below.
RuntimeError open_error(bool retry, bool dflt) {
  RuntimeError e;
  e.subsystem = "DBFNTX";
  e.code = 1001;
  e.description = "Open error";
  e.filename = "ti.dbf";
  e.os_code = 2;
  e.can_retry = retry;
  e.can_default = dflt;
  return e;
}

struct BoxCase {
  const char* keys;
  bool retry, dflt;
  Choice expected;
  int shown;  // times the box appeared
};

class BoxKeys : public ::testing::TestWithParam<BoxCase> {};

// The last check holds for whichever way the box was closed, whether by Enter, blank, letter or
// end of input: it must be off the screen once choose() returns.
TEST_P(BoxKeys, Choice) {
  const BoxCase& c = GetParam();
  MemoryConsole con;
  feed_script(con, c.keys);
  EXPECT_EQ(con.choose(open_error(c.retry, c.dflt)), c.expected);
  EXPECT_EQ(con.boxes_shown(), c.shown);
  EXPECT_FALSE(con.box_on_screen());
}

// The highlight starts on Quit and moves in a ring over the choices offered, in the order Quit,
// Retry, Default. A choice that is not offered is left out of the ring: without Retry, one Right
// lands on Default, and with neither flag Right comes back to Quit. A letter acts at once wherever
// the highlight is, so "{Right}q" quits. At the end of input the highlight does not count:
// "{Right}" alone gives Quit, not Retry.
INSTANTIATE_TEST_SUITE_P(
    Console, BoxKeys,
    ::testing::Values(BoxCase{"{Enter}", true, true, Choice::Quit, 1},
                      BoxCase{"{Right}{Enter}", true, true, Choice::Retry, 1},
                      BoxCase{"{Tab}{Tab}{Enter}", true, true, Choice::Default, 1},
                      BoxCase{"{Right}{Right}{Right}{Enter}", true, true, Choice::Quit, 1},  // wraps
                      BoxCase{"{Left}{Enter}", true, true, Choice::Default, 1},              // wraps back
                      BoxCase{"{ShiftTab}{ShiftTab}{Enter}", true, true, Choice::Retry, 1},
                      BoxCase{"{Right}{Left}{Enter}", true, true, Choice::Quit, 1},
                      BoxCase{" ", true, true, Choice::Quit, 1},
                      BoxCase{"{Right} ", true, true, Choice::Retry, 1},
                      // First letters, either case; other letters and keys are ignored.
                      BoxCase{"r", true, true, Choice::Retry, 1},
                      BoxCase{"D", true, true, Choice::Default, 1},
                      BoxCase{"{Right}q", true, true, Choice::Quit, 1},
                      BoxCase{"x{Up}{Home}d", true, true, Choice::Default, 1},
                      BoxCase{"r", false, true, Choice::Quit, 1},  // no Retry offered: end of input
                      BoxCase{"{Right}{Enter}", false, true, Choice::Default, 1},
                      BoxCase{"{Right}{Enter}", false, false, Choice::Quit, 1},
                      // Esc closes the box and shows it again, highlight back on the first.
                      BoxCase{"{Esc}{Enter}", true, true, Choice::Quit, 2},
                      BoxCase{"{Right}{Esc}{Esc}{Enter}", true, true, Choice::Quit, 3},
                      BoxCase{"{Esc}r", true, true, Choice::Retry, 2},
                      // The end of input takes Quit.
                      BoxCase{"", true, true, Choice::Quit, 1},
                      BoxCase{"{Right}", true, true, Choice::Quit, 1}));

// Keeps the screen as it was when each key was asked for.
class ScreenAtKeys : public MemoryConsole {
 public:
  // The copy is taken before the base class hands out the key, so entry 0 is the box as first
  // drawn and entry 1 is what the first key made of it.
  Key read_key() override {
    std::vector<std::string> text;
    std::vector<std::vector<Attr>> attrs;
    for (int r = 0; r < rows(); ++r) {
      text.push_back(row_text(r));
      std::vector<Attr> a;
      for (int c = 0; c < cols(); ++c) a.push_back(attr_at(r, c));
      attrs.push_back(std::move(a));
    }
    screens.push_back(std::move(text));
    screen_attrs.push_back(std::move(attrs));
    return MemoryConsole::read_key();
  }
  // Indexed by key, then row; screen_attrs has the column as a third index. Both grow by one entry
  // per key asked for, so the same index means the same moment in each.
  std::vector<std::vector<std::string>> screens;
  std::vector<std::vector<std::vector<Attr>>> screen_attrs;
};

TEST(Console, BoxIsCentredRedWithTheHighlightedChoiceBlue) {
  ScreenAtKeys con;
  // A screen full of dots makes each cell the box covers stand out, and shows later whether the
  // covered cells came back.
  for (int r = 0; r < 25; ++r) con.write_at(r, 0, std::string(80, '.'));
  // This has to follow the writes, since write_at moves the cursor too. The odd place (4, 7) is
  // looked for again at the end.
  con.move_cursor(4, 7);
  feed_script(con, "{Right}{Enter}");
  EXPECT_EQ(con.choose(open_error(true, true)), Choice::Retry);
  // Two keys, so two copies; the test stops here otherwise, because both are indexed below.
  ASSERT_EQ(con.screens.size(), 2u);

  // 41 columns (37 of message and two blank columns each side), 6 rows, in the middle.
  const std::string dots(19, '.'), rest(20, '.');
  const std::vector<std::string>& s = con.screens[0];
  // Six rows on a screen of 25 start at (25 - 6) / 2 = 9 and end at 14, so rows 8 and 15 are the
  // nearest that must stay untouched.
  EXPECT_EQ(s[8], std::string(80, '.'));
  // Of the 80 - 41 = 39 columns left over, 19 go to the left and the odd one to the right.
  EXPECT_EQ(s[9], dots + std::string(41, ' ') + rest);
  EXPECT_EQ(s[10], dots + "  Error DBFNTX/1001  Open error: ti.dbf  " + rest);
  // The 13 characters leave 41 - 13 = 28 blanks, which split evenly.
  EXPECT_EQ(s[11], dots + std::string(14, ' ') + "(DOS Error 2)" + std::string(14, ' ') + rest);
  EXPECT_EQ(s[12], dots + std::string(41, ' ') + rest);
  // The choices with four blanks between them take 24 columns; of the 17 left, 8 go before and 9
  // after.
  EXPECT_EQ(s[13], dots + std::string(8, ' ') + "Quit    Retry    Default" + std::string(9, ' ') + rest);
  EXPECT_EQ(s[14], dots + std::string(41, ' ') + rest);
  EXPECT_EQ(s[15], std::string(80, '.'));

  // Turns the attributes of columns from up to, but not including, to into one letter each, so
  // that a whole stretch compares as a string.
  auto attr_row = [](const std::vector<Attr>& row, int from, int to) {
    std::string out;
    for (int c = from; c < to; ++c) {
      switch (row[static_cast<std::size_t>(c)]) {
        case Attr::Normal: out += 'n'; break;
        case Attr::Field: out += 'f'; break;
        case Attr::Box: out += 'b'; break;
        case Attr::BoxChoice: out += 'c'; break;
      }
    }
    return out;
  };
  const auto& a0 = con.screen_attrs[0];
  // The box covers columns 19 to 59; the range 18 to 60 takes in one cell more on each side to
  // show that the colour stops at the edge.
  EXPECT_EQ(attr_row(a0[10], 18, 61), "n" + std::string(41, 'b') + "n");
  // The highlight includes one blank on either side of the word: Quit begins at box column 8, so
  // the lit part begins at 7 and is 1 + 4 + 1 = 6 wide.
  EXPECT_EQ(attr_row(a0[13], 18, 61), "n" + std::string(7, 'b') + "cccccc" + std::string(28, 'b') + "n");
  const auto& a1 = con.screen_attrs[1];  // after Right: Retry lit
  // Retry begins at box column 8 + 4 + 4 = 16, so 7 cells are lit from 15 on, and Quit is back in
  // the plain box colour.
  EXPECT_EQ(attr_row(a1[13], 18, 61),
            "n" + std::string(15, 'b') + "ccccccc" + std::string(19, 'b') + "n");

  // Afterwards the screen and the cursor are as before.
  for (int r = 0; r < 25; ++r) {
    EXPECT_EQ(con.row_text(r), std::string(80, '.')) << r;
    // Column 30 lies under the box on rows 9 to 14, so this shows that attributes are put back
    // along with the text.
    EXPECT_EQ(con.attr_at(r, 30), Attr::Normal) << r;
  }
  EXPECT_EQ(con.cursor_row(), 4);
  EXPECT_EQ(con.cursor_col(), 7);
}

TEST(Console, BoxWithoutOsCodeHasOneMessageLine) {
  ScreenAtKeys con;
  RuntimeError e;
  e.subsystem = "BASE";
  e.code = 1003;
  e.description = "Variable does not exist";
  e.operation = "VWORD";
  feed_script(con, "q");
  EXPECT_EQ(con.choose(e), Choice::Quit);
  // "Error BASE/1003  Variable does not exist: VWORD" is 47 wide: box 51 x 5 from (10, 14).
  const std::vector<std::string>& s = con.screens[0];
  // With no filename set, the operation takes its place after the colon.
  EXPECT_EQ(s[11].substr(14, 51), "  Error BASE/1003  Variable does not exist: VWORD  ");
  // Neither flag was set on this error, and Quit stands alone: 51 - 4 = 47 blanks, 23 before and
  // 24 after.
  EXPECT_EQ(s[13].substr(14, 51), std::string(23, ' ') + "Quit" + std::string(24, ' '));
  EXPECT_EQ(s[15], std::string(80, ' '));
}

TEST(Console, LongMessagesAreWrappedToTheScreen) {
  RuntimeError e;
  e.subsystem = "DBFNTX";
  e.code = 1001;
  e.description = "Open error";
  // The blank after the 60 letters gives the wrapping a place to break inside the filename.
  e.filename = std::string(60, 'a') + " " + std::string(30, 'b') + ".dbf";
  e.os_code = 32;
  // The first line is 30 wide; adding a blank and the 60 letters would make 91, over 76, so they
  // move to a line of their own. The second part does not fit behind them either, as 60 + 1 + 34
  // is 95.
  std::vector<std::string> lines = box_lines(e, 76);
  std::vector<std::string> expected = {"Error DBFNTX/1001  Open error:", std::string(60, 'a'),
                                       std::string(30, 'b') + ".dbf", "(DOS Error 32)"};
  EXPECT_EQ(lines, expected);
  // Here the 60 letters are wider than the line and hold no blank, so they have to be cut. Only
  // the width is checked, not where the cuts fall.
  std::vector<std::string> hard = box_lines(e, 20);
  for (const std::string& l : hard) EXPECT_LE(l.size(), 20u) << l;

  ScreenAtKeys con;
  feed_script(con, "q");
  EXPECT_EQ(con.choose(e), Choice::Quit);
  // The longest line is 60, so the box is 64 wide and starts at column 8. Four message lines make
  // it 8 rows high from row 8, which puts the second line on row 10.
  EXPECT_EQ(con.screens[0][10].substr(8, 64), "  " + std::string(60, 'a') + "  ");
}

}  // namespace
}  // namespace kestrin
