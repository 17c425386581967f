// The terminal console on a real terminal: a tmux pane (80 x 25 unless a
// test says otherwise) runs the probe program; the test types keys into it,
// resizes it, stops and continues it, and reads the pane back. Skipped when
// tmux is not installed or cannot start.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "support/test_support.h"
#include "support/tmux_pane.h"

namespace kestrin {
namespace {

using test::Pane;
using test::wait_until;

// The probe in `mode`, run by a script that keeps the terminal's modes from
// before and after it ("before", "after", and "stty" in full), its exit
// status ("status"), and then keeps the pane open.
std::string probe(const std::string& mode, const std::string& around = "") {
  return std::string("'") + FORM_PROBE + "' " + mode + " out" + around;
}
std::string script(const std::string& command) {
  return "trap : INT; stty -g > before; " + command + "; echo $? > status; stty -g > after; stty -a > stty; sleep 60";
}

class Terminal : public ::testing::Test {
 protected:
  test::TempDir dir;
  std::string file(const char* name) { return test::read_file(dir / name); }
};

// The terminal's modes after the probe (stty -g) are those from before it.
void expect_modes_as_before(Pane& pane) {
  const std::string before = pane.file("before"), after = pane.file("after");
  EXPECT_FALSE(after.empty());
  EXPECT_EQ(after, before);
}

const std::string kPercentRow = "   Percentile level (for citations)?          25";
const std::string kSizeRow = "   Minimum size of the sample/city?            1";
const std::string kLastNote = "   network.txt and added to the file patents.txt and test.txt.";
const std::string kBoxMessage = "  Error DBFNTX/1001  Open error: ti.dbf  ";

// `stty -a` lists icanon and echo as words of their own (-icanon when off).
bool modes_restored(const std::string& stty) {
  std::istringstream words(stty);
  bool icanon = false, echo = false;
  for (std::string w; words >> w;) {
    if (w.back() == ';') w.pop_back();
    icanon = icanon || w == "icanon";
    echo = echo || w == "echo";
  }
  return icanon && echo;
}

bool contains(Pane& pane, const std::string& text) {
  return wait_until([&] {
    for (const std::string& l : pane.screen())
      if (l.find(text) != std::string::npos) return true;
    return false;
  });
}

TEST_F(Terminal, ParameterFormAtItsRowsAndColumns) {
  Pane pane(dir.path(), script(probe("form")));
  TMUX_TEST_OR_SKIP(pane);
  ASSERT_TRUE(pane.shows(5, kPercentRow)) << pane.screen()[5];
  std::vector<std::string> s = pane.screen();
  EXPECT_EQ(s[6], kSizeRow);
  EXPECT_EQ(s[10], "   *) expected samples smaller than 5 are not tested");
  EXPECT_EQ(s[17], kLastNote);
  for (int r : {0, 1, 2, 3, 4, 7, 8, 9, 14}) EXPECT_EQ(s[static_cast<std::size_t>(r)], "") << r;
  // Fields black on white, prompts white on black.
  std::string row5 = pane.coloured_row(5);
  EXPECT_NE(row5.find("\x1b[30m\x1b[47m        25"), std::string::npos) << test::visible(row5);

  pane.keys({"5", "Enter", "Enter"});
  EXPECT_EQ(pane.file("out"), "VPERC=5 VSIZE=1\n");
  ASSERT_TRUE(pane.shows(17, "   Please wait! " + kLastNote.substr(16)));
  s = pane.screen();
  EXPECT_EQ(s[5], "   Percentile level (for citations)?           5");
  EXPECT_EQ(s[6], kSizeRow);

  pane.keys({"Enter"});
  EXPECT_EQ(pane.file("status"), "0\n");
  EXPECT_TRUE(modes_restored(pane.file("stty")));
  expect_modes_as_before(pane);
  EXPECT_TRUE(pane.shows_anywhere("restored"));
  EXPECT_EQ(pane.format("#{alternate_on}"), "0");
}

TEST_F(Terminal, ScreenOnTheTerminalWhenStandardOutputIsRedirected) {
  Pane pane(dir.path(), script(probe("form", " > stdout")));
  TMUX_TEST_OR_SKIP(pane);
  ASSERT_TRUE(pane.shows(5, kPercentRow));
  pane.keys({"Enter", "Enter"});
  EXPECT_EQ(pane.file("out"), "VPERC=25 VSIZE=1\n");
  pane.keys({"Enter"});
  EXPECT_EQ(pane.file("status"), "0\n");
  EXPECT_EQ(pane.file("stdout"), "restored\n");
  EXPECT_TRUE(modes_restored(pane.file("stty")));
}

TEST_F(Terminal, EditingKeysOfTheTerminal) {
  Pane pane(dir.path(), script(probe("form")));
  TMUX_TEST_OR_SKIP(pane);
  ASSERT_TRUE(pane.shows(5, kPercentRow));
  pane.keys({"IC"});
  ASSERT_TRUE(pane.shows(0, std::string(60, ' ') + "Ins"));
  pane.keys({"IC"});
  ASSERT_TRUE(pane.shows(0, ""));
  // "        25": End, Backspace takes the 2, Home, 3 overwrites: "3       5 " is 35.
  pane.keys({"End", "BSpace", "Home", "3", "Enter"});
  // "         1": End, Ctrl+Left back to the first column, 7: "7        1" is 71.
  pane.keys({"End", "C-Left", "7", "Enter"});
  EXPECT_EQ(pane.file("out"), "VPERC=35 VSIZE=71\n");
  pane.keys({"Enter"});
  EXPECT_EQ(pane.file("status"), "0\n");
}

TEST_F(Terminal, ControlKeysOfTheTerminal) {
  Pane pane(dir.path(), script(probe("form")));
  TMUX_TEST_OR_SKIP(pane);
  ASSERT_TRUE(pane.shows(5, kPercentRow));
  // 9 undone by Ctrl+U; Ctrl+Y from the ninth column leaves nothing: 0.
  pane.keys({"9", "C-u", "End", "Left", "C-y", "Enter"});
  // 4 in the second field, Shift+Tab back to the first, Ctrl+W ends the form.
  pane.keys({"4", "BTab", "C-w"});
  EXPECT_EQ(pane.file("out"), "VPERC=0 VSIZE=4\n");
  pane.keys({"Enter"});
  EXPECT_EQ(pane.file("status"), "0\n");
}

TEST_F(Terminal, EscInTheSecondFieldKeepsItsValue) {
  Pane pane(dir.path(), script(probe("form")));
  TMUX_TEST_OR_SKIP(pane);
  ASSERT_TRUE(pane.shows(5, kPercentRow));
  pane.keys({"Right", "3", "Tab", "4"});
  ASSERT_TRUE(pane.shows(6, "   Minimum size of the sample/city?   4"));
  pane.keys({"Escape"});
  EXPECT_EQ(pane.file("out"), "VPERC=325 VSIZE=1\n");
  EXPECT_EQ(pane.screen()[6], kSizeRow);
  pane.keys({"Enter"});
  EXPECT_EQ(pane.file("status"), "0\n");
}

TEST_F(Terminal, CtrlCEndsTheRunWithTheTerminalRestored) {
  Pane pane(dir.path(), script(probe("form")));
  TMUX_TEST_OR_SKIP(pane);
  ASSERT_TRUE(pane.shows(5, kPercentRow));
  pane.keys({"5", "C-c"});
  EXPECT_EQ(pane.file("status"), "130\n");
  EXPECT_TRUE(modes_restored(pane.file("stty")));
  expect_modes_as_before(pane);
  EXPECT_EQ(pane.format("#{alternate_on}"), "0");
}

TEST_F(Terminal, MessageBoxInTheMiddleInItsColours) {
  Pane pane(dir.path(), script(probe("box")));
  TMUX_TEST_OR_SKIP(pane);
  const std::string dots(19, '.'), rest(20, '.');
  ASSERT_TRUE(pane.shows(10, dots + kBoxMessage + rest));
  std::vector<std::string> s = pane.screen();
  EXPECT_EQ(s[8], std::string(80, '.'));
  EXPECT_EQ(s[11], dots + std::string(14, ' ') + "(DOS Error 2)" + std::string(14, ' ') + rest);
  EXPECT_EQ(s[13], dots + std::string(8, ' ') + "Quit    Retry    Default" + std::string(9, ' ') + rest);
  std::string row13 = pane.coloured_row(13);
  EXPECT_NE(row13.find("\x1b[41m"), std::string::npos) << test::visible(row13);
  EXPECT_NE(row13.find("\x1b[44m Quit "), std::string::npos) << test::visible(row13);

  pane.keys({"Right"});
  EXPECT_TRUE(wait_until([&] { return pane.coloured_row(13).find("\x1b[44m Retry ") != std::string::npos; }));
  pane.keys({"Escape"});  // shown again, the highlight back on Quit
  EXPECT_TRUE(wait_until([&] { return pane.coloured_row(13).find("\x1b[44m Quit ") != std::string::npos; }));
  pane.keys({"Tab", "Enter"});
  EXPECT_EQ(pane.file("out"), "Retry\n");
  ASSERT_TRUE(pane.shows(10, std::string(80, '.')));  // what the box covered is back
  pane.keys({"Enter"});
  EXPECT_EQ(pane.file("status"), "0\n");
}

TEST_F(Terminal, EchoScrollsOnTheLastRowAndCutsAtTheEdge) {
  Pane pane(dir.path(), script(probe("echo")));
  TMUX_TEST_OR_SKIP(pane);
  EXPECT_EQ(pane.file("out"), "echoed\n");
  // Thirty lines from row 1 and one more: seven rows scrolled away.
  ASSERT_TRUE(pane.shows(24, std::string(80, 'x')));
  std::vector<std::string> s = pane.screen();
  for (int r = 0; r < 24; ++r) EXPECT_EQ(s[static_cast<std::size_t>(r)], "line " + std::to_string(r + 7)) << r;
  pane.keys({"Enter"});
  EXPECT_EQ(pane.file("status"), "0\n");
}

// Echoing many lines draws a few screens, not every line: the bytes the
// terminal gets stay within a few screens for every 40 ms the echo took,
// where drawing each line would send some ten bytes a line (500 KB), and
// the screen ends with the last lines.
TEST_F(Terminal, EchoOfManyLinesDrawsAFewScreens) {
  Pane pane(dir.path(), script("while [ ! -e go ]; do sleep 0.01; done; " + probe("many")));
  TMUX_TEST_OR_SKIP(pane);
  pane.record_output(dir / "bytes");
  test::write_file(dir / "go", "");
  const std::string out = pane.file("out");
  ASSERT_EQ(out.rfind("echoed in ", 0), 0u) << out;
  ASSERT_TRUE(pane.shows(24, "line 50000"));
  std::vector<std::string> s = pane.screen();
  for (int r = 0; r < 25; ++r) EXPECT_EQ(s[static_cast<std::size_t>(r)], "line " + std::to_string(49976 + r)) << r;
  const long ms = std::stol(out.substr(10));
  const long bytes = static_cast<long>(file("bytes").size());
  EXPECT_LE(bytes, (ms / 40 + 3) * 4000) << "in " << ms << " ms";
  pane.keys({"Enter"});
  EXPECT_EQ(pane.file("status"), "0\n");
}

// Ctrl+Z gives the terminal back (main screen, keypad off); after fg the
// screen is drawn again and the keypad is as before, so the next cursor key
// is that key: Down moves to the next field (as Esc and "[B" it would end
// the form), Left moves the box's highlight (as Esc, "[", "D" it would take
// "Default").
struct Suspension {
  const char* mode;
  std::vector<std::string> before;  // keys before Ctrl+Z
  std::function<bool(Pane&)> drawn;  // the screen as it was
  std::vector<std::string> after;
  const char* out;
};

TEST_F(Terminal, SuspendAndResumeKeepTheScreenAndTheKeys) {
  const std::vector<Suspension> cases = {
      {"form", {"5"}, [](Pane& p) { return p.shows(5, "   Percentile level (for citations)?  5"); },
       {"Down", "7", "Enter"}, "VPERC=5 VSIZE=7\n"},
      {"box", {"Right"},
       [](Pane& p) {
         return p.shows(10, std::string(19, '.') + kBoxMessage + std::string(20, '.')) &&
                p.coloured_row(13).find("\x1b[44m Retry ") != std::string::npos;
       },
       {"Left", "Enter"}, "Quit\n"},
  };
  for (const Suspension& c : cases) {
    SCOPED_TRACE(c.mode);
    test::TempDir folder;
    // The probe last on its line: bash goes on with a line's next command
    // when one is stopped.
    Pane pane(folder.path(), "stty -g > before; " + probe(c.mode), Pane::Options{.job_control = true});
    TMUX_TEST_OR_SKIP(pane);
    ASSERT_TRUE(wait_until([&] { return pane.format("#{alternate_on}") == "1"; }));
    pane.keys(c.before);
    ASSERT_TRUE(c.drawn(pane));
    const std::string keypad = pane.format("#{keypad_cursor_flag}#{keypad_flag}");
    EXPECT_EQ(keypad, "11");

    pane.keys({"C-z"});
    ASSERT_TRUE(contains(pane, "Stopped"));
    EXPECT_EQ(pane.format("#{alternate_on}#{keypad_cursor_flag}#{keypad_flag}"), "000");
    pane.keys({"f", "g", "Enter"});
    ASSERT_TRUE(c.drawn(pane));
    EXPECT_TRUE(wait_until([&] { return pane.format("#{keypad_cursor_flag}#{keypad_flag}") == keypad; }));
    pane.keys(c.after);
    EXPECT_EQ(pane.file("out"), c.out);
    pane.keys({"Enter"});
    ASSERT_TRUE(pane.shows_anywhere("restored"));
    pane.literal("echo $? > status; stty -g > after");
    pane.keys({"Enter"});
    EXPECT_EQ(pane.file("status"), "0\n");
    expect_modes_as_before(pane);
  }
}

// A resize draws the screen again at its rows and columns: shrunk below
// 80 x 25 the window says so in one line and takes no key but Esc; grown
// back, or bigger, the form is there whole, the field as typed so far.
TEST_F(Terminal, ResizeDrawsTheFormAgainAtItsPlaces) {
  Pane pane(dir.path(), script(probe("form")));
  TMUX_TEST_OR_SKIP(pane);
  ASSERT_TRUE(pane.shows(5, kPercentRow));
  pane.keys({"5"});
  ASSERT_TRUE(pane.shows(5, "   Percentile level (for citations)?  5"));
  pane.resize(12, 40);
  ASSERT_TRUE(pane.shows(0, "kestrin needs 80x25; the window is 40x12"));
  pane.keys({"9"});  // not taken while the window is too small
  ASSERT_TRUE(pane.keys_taken());
  pane.resize(30, 100);
  ASSERT_TRUE(pane.shows(17, kLastNote));
  std::vector<std::string> s = pane.screen();
  EXPECT_EQ(s[0], "");
  EXPECT_EQ(s[5], "   Percentile level (for citations)?  5");
  EXPECT_EQ(s[6], kSizeRow);
  EXPECT_EQ(s[13], "   accordance to the numbers of patents.");
  pane.resize(25, 80);
  ASSERT_TRUE(pane.shows(6, kSizeRow));
  EXPECT_EQ(pane.screen()[5], "   Percentile level (for citations)?  5");
  pane.keys({"Tab", "7", "Enter"});
  EXPECT_EQ(pane.file("out"), "VPERC=5 VSIZE=7\n");
  pane.keys({"Enter"});
  EXPECT_EQ(pane.file("status"), "0\n");
}

// Started in a window of 40 x 12: the line until it grows, then the form;
// Esc still ends the form while the window is small again.
TEST_F(Terminal, SmallWindowWaitsUntilItGrows) {
  Pane pane(dir.path(), script(probe("form")), Pane::Options{.rows = 12, .cols = 40});
  TMUX_TEST_OR_SKIP(pane);
  ASSERT_TRUE(pane.shows(0, "kestrin needs 80x25; the window is 40x12"));
  EXPECT_EQ(pane.screen()[1], "");
  pane.keys({"3"});  // not taken
  ASSERT_TRUE(pane.keys_taken());
  pane.resize(25, 80);
  ASSERT_TRUE(pane.shows(5, kPercentRow));
  EXPECT_EQ(pane.screen()[17], kLastNote);
  pane.keys({"4", "Enter"});
  ASSERT_TRUE(pane.shows(5, "   Percentile level (for citations)?           4"));
  pane.resize(12, 40);
  ASSERT_TRUE(pane.shows(0, "kestrin needs 80x25; the window is 40x12"));
  pane.keys({"Escape"});
  EXPECT_EQ(pane.file("out"), "VPERC=4 VSIZE=1\n");
  pane.resize(25, 80);
  ASSERT_TRUE(pane.shows(17, "   Please wait! " + kLastNote.substr(16)));
  pane.keys({"Enter"});
  EXPECT_EQ(pane.file("status"), "0\n");
  expect_modes_as_before(pane);
}

// Lines echoed while the window changes: when it gets shorter the newest
// lines stay; at the end every row holds the lines in their order.
TEST_F(Terminal, ResizeDuringEchoKeepsTheNewestLines) {
  Pane pane(dir.path(), script(probe("stream")));
  TMUX_TEST_OR_SKIP(pane);
  auto scrolling = [&](int last_row) {
    return wait_until([&] { return pane.screen()[static_cast<std::size_t>(last_row)].rfind("line ", 0) == 0; });
  };
  ASSERT_TRUE(scrolling(24));
  pane.resize(30, 100);
  ASSERT_TRUE(scrolling(29));
  pane.resize(12, 40);
  ASSERT_TRUE(pane.shows(0, "kestrin needs 80x25; the window is 40x12"));
  pane.resize(25, 80);
  ASSERT_TRUE(scrolling(24));
  test::write_file(dir / "stop", "");
  std::string out = pane.file("out");
  ASSERT_EQ(out.rfind("echoed ", 0), 0u) << out;
  const int n = std::stoi(out.substr(7));
  ASSERT_TRUE(pane.shows(24, "last"));
  std::vector<std::string> s = pane.screen();
  for (int r = 0; r < 24; ++r) EXPECT_EQ(s[static_cast<std::size_t>(r)], "line " + std::to_string(n - 23 + r)) << r;
  pane.keys({"Enter"});
  EXPECT_EQ(pane.file("status"), "0\n");
}

TEST_F(Terminal, MessageBoxStaysInTheMiddleOfAResizedWindow) {
  Pane pane(dir.path(), script(probe("box")));
  TMUX_TEST_OR_SKIP(pane);
  ASSERT_TRUE(pane.shows(10, std::string(19, '.') + kBoxMessage + std::string(20, '.')));
  pane.keys({"Right"});
  pane.resize(31, 100);
  // The box is 41 x 6: rows 12 to 17, columns 29 to 69, over the dots drawn
  // at 80 x 25.
  ASSERT_TRUE(pane.shows(13, std::string(29, '.') + kBoxMessage + std::string(10, '.')));
  std::vector<std::string> s = pane.screen();
  EXPECT_EQ(s[10], std::string(80, '.'));
  EXPECT_EQ(s[17], std::string(29, '.') + std::string(41, ' ') + std::string(10, '.'));  // its last row
  EXPECT_EQ(s[24], std::string(80, '.'));
  EXPECT_EQ(s[25], "");  // no dots below the rows drawn
  EXPECT_NE(pane.coloured_row(16).find("\x1b[44m Retry "), std::string::npos);
  pane.keys({"Enter"});
  EXPECT_EQ(pane.file("out"), "Retry\n");
  ASSERT_TRUE(pane.shows(13, std::string(80, '.')));
  pane.keys({"Enter"});
  EXPECT_EQ(pane.file("status"), "0\n");
}

// A terminal type the database does not know, none at all, or one that
// cannot place the cursor: one line on standard error, then a form that
// works (arrows too), drawn in place or line by line; never a blank screen.
struct TerminalType {
  std::string env;  // how the probe is started
  std::string note;
  bool in_place;
};

TEST_F(Terminal, UnknownMissingAndDumbTerminalTypes) {
  const std::string unknown =
      std::system("infocmp xterm-kitty >/dev/null 2>&1") == 0 ? "kestrin-no-such-terminal" : "xterm-kitty";
  const std::vector<TerminalType> cases = {
      {"TERM=" + unknown, "kestrin: unknown terminal type \"" + unknown + "\"; using \"xterm\"\n", true},
      {"env -u TERM", "kestrin: no terminal type (TERM is not set); using \"xterm\"\n", true},
      {"TERM=", "kestrin: no terminal type (TERM is empty); using \"xterm\"\n", true},
      {"TERM=dumb",
       "kestrin: terminal type \"dumb\" cannot place the cursor; showing the screens line by line\n", false},
  };
  for (const TerminalType& c : cases) {
    SCOPED_TRACE(c.env);
    test::TempDir folder;
    Pane pane(folder.path(), script(c.env + " " + probe("form", " 2> err")));
    TMUX_TEST_OR_SKIP(pane);
    if (c.in_place) {
      ASSERT_TRUE(pane.shows(5, kPercentRow));
      EXPECT_EQ(pane.screen()[17], kLastNote);
    } else {
      ASSERT_TRUE(pane.shows_anywhere(kPercentRow));
      EXPECT_TRUE(pane.shows_anywhere(kSizeRow));
      EXPECT_TRUE(pane.shows_anywhere(kLastNote));
    }
    pane.keys({"5"});
    if (!c.in_place) {
      EXPECT_TRUE(pane.shows_anywhere("   Percentile level (for citations)?  5"));
    }
    pane.keys({"Down", "7", "Enter"});
    EXPECT_EQ(pane.file("out"), "VPERC=5 VSIZE=7\n");
    pane.keys({"Enter"});
    EXPECT_EQ(pane.file("status"), "0\n");
    EXPECT_EQ(test::read_file(folder / "err"), c.note);
    expect_modes_as_before(pane);
  }
}

// A key of several UTF-8 bytes is one key: é (U+00E9, a character of codes
// 32 to 255) answers the links question as that byte; the euro sign is no
// such character and is passed over. No byte of either is left behind for
// the shell, which reads the next line after the probe.
TEST_F(Terminal, MultiByteKeysAreReadWhole) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"\xc3\xa9", "VCOOCC=e9\n"},
      {"\xe2\x82\xacy", "VCOOCC=79\n"},
  };
  for (const auto& [typed, answer] : cases) {
    SCOPED_TRACE(answer);
    test::TempDir folder;
    Pane pane(folder.path(), script(probe("question") + "; read -r rest; printf '%s\\n' \"$rest\" > rest"));
    TMUX_TEST_OR_SKIP(pane);
    ASSERT_TRUE(pane.shows(10, " Do you wish to run the program for generating the links? (Y/N)  N"));
    pane.literal(typed);
    EXPECT_EQ(pane.file("out"), answer);
    pane.keys({"Z", "Enter"});
    EXPECT_EQ(pane.file("rest"), "Z\n");
  }
}

}  // namespace
}  // namespace kestrin
