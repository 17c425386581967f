// The screens of a run on the in-memory screen: every text at its row and
// column, and the values the dialogue leaves.
#include "run/dialogue.h"

#include <gtest/gtest.h>

#include "doubles/memory_console.h"
#include "doubles/scripted_choices.h"
#include "key_script.h"
#include "support/test_support.h"

namespace kestrin {
namespace {

using test::feed_script;

const std::string kPercentPrompt = " Percentile level (for citations)? ";
const std::string kSizePrompt = " Minimum size of the sample/city?  ";
// Row and text of each note. Row 14 is missing because it stays blank, and the last entry must
// remain the one on row 17, since the test of the wait message takes it with back().
const std::vector<std::pair<int, std::string>> kNotes = {
    {10, " *) expected samples smaller than 5 are not tested  "},
    {11, " for significance (using the Z-test; in ztest.txt). "},
    {12, " Patents.txt is coloured in terms of percentiles in "},
    {13, " accordance to the numbers of patents. "},
    {15, " If coocc.dbf is already present (from tandrel.exe), the "},
    {16, " network among inventors *or* applicants is saved in "},
    {17, " network.txt and added to the file patents.txt and test.txt. "},
};

// `text` at column `col` of an 80-column row, blanks elsewhere.
std::string row_with(int col, const std::string& text) {
  // The text replaces as many blanks as it has characters, so the row stays 80 wide. The text must
  // end within the row: a longer one would make the string grow and match no screen row.
  std::string row(80, ' ');
  row.replace(static_cast<std::size_t>(col), text.size(), text);
  return row;
}

// Building one runs the whole form, from the defaults 25 and 1, so a test finds the final values
// and screen in the members.
struct Params {
  MemoryConsole con;
  Numeric vperc = whole(25);
  Numeric vsize = whole(1);

  explicit Params(std::string_view keys) {
    // The keys must be queued first: the form reads until it is done, and with an empty queue it
    // would see the end of input at once.
    feed_script(con, keys);
    start_screen(con);
    parameter_form(con, vperc, vsize);
  }
};

TEST(Dialogue, StartScreenClearsAndHomes) {
  MemoryConsole con;
  con.write_at(3, 3, "old");
  start_screen(con);
  // Checking for blanks where "old" stood shows that the screen is really cleared, not just the
  // cursor sent home.
  EXPECT_EQ(con.row_text(3), std::string(80, ' '));
  EXPECT_EQ(con.cursor_row(), 0);
  EXPECT_EQ(con.cursor_col(), 0);
}

TEST(Dialogue, ParameterFormLayout) {
  // The expected columns rest on this width: the prompt starts at column 2, so 2 + 35 + 1 blank
  // puts the value at column 38.
  EXPECT_EQ(kPercentPrompt.size(), 35u);
  EXPECT_EQ(kSizePrompt.size(), 35u);
  Params p("{Enter}{Enter}");
  // The value is set to the right in a field of ten columns, eight blanks before 25.
  EXPECT_EQ(p.con.row_text(5), row_with(2, kPercentPrompt + " " + "        25"));
  EXPECT_EQ(p.con.row_text(6), row_with(2, kSizePrompt + " " + "         1"));
  for (const auto& [row, note] : kNotes) EXPECT_EQ(p.con.row_text(row), row_with(2, note)) << row;
  // These 16 rows with the two prompts and the seven notes make up the 25 of the screen, so no
  // stray text goes unnoticed.
  for (int row : {0, 1, 2, 3, 4, 7, 8, 9, 14, 18, 19, 20, 21, 22, 23, 24})
    EXPECT_EQ(p.con.row_text(row), std::string(80, ' ')) << row;
  for (int c = 0; c < 80; ++c) {
    // Only the ten columns of the value, 38 to 47, have the field colour; the prompt and the blank
    // before it do not.
    Attr expected = c >= 38 && c < 48 ? Attr::Field : Attr::Normal;
    EXPECT_EQ(p.con.attr_at(5, c), expected) << c;
    EXPECT_EQ(p.con.attr_at(6, c), expected) << c;
    EXPECT_EQ(p.con.attr_at(10, c), Attr::Normal) << c;
  }
  // Editing starts in the VPERC field; afterwards the cursor rests on the second-to-last row.
  ASSERT_FALSE(p.con.read_positions().empty());
  // The cursor waits at the left end of the field, although the value stands at its right.
  EXPECT_EQ(p.con.read_positions()[0], (MemoryConsole::Position{5, 38}));
  EXPECT_EQ(p.con.cursor_row(), 23);
  EXPECT_EQ(p.con.cursor_col(), 0);
  EXPECT_EQ(p.vperc.whole, 25);
  EXPECT_EQ(p.vsize.whole, 1);
}

TEST(Dialogue, CursorAfterTheFormOnAnotherScreenSize) {
  MemoryConsole con(40, 100);
  Numeric a = whole(25), b = whole(1);
  parameter_form(con, a, b);  // the end of input ends the form
  // The resting row follows the size of the screen: 40 - 2 = 38 here, against 23 on the usual 25
  // rows.
  EXPECT_EQ(con.cursor_row(), 38);
  EXPECT_EQ(con.cursor_col(), 0);
}

TEST(Dialogue, ParameterFormValues) {
  struct Case {
    const char* keys;
    std::int64_t vperc, vsize;
    const char* perc_shown;
    const char* size_shown;
  };
  // Esc drops only the field being edited: "5{Enter}3{Esc}" keeps 5, and the size is shown as 1
  // again. Ten digits fill the field and finish it without Enter, so 1234567890 is kept although
  // no key follows. Zero and negative numbers are taken as typed; the form sets no lower limit on
  // them.
  for (const Case& c : {
           Case{"{Enter}{Enter}", 25, 1, "        25", "         1"},
           Case{"5{Enter}{Enter}", 5, 1, "         5", "         1"},
           Case{"10{Enter}3{Enter}", 10, 3, "        10", "         3"},
           Case{"5{Enter}3{Esc}", 5, 1, "         5", "         1"},
           Case{"0{Enter}-2{Enter}", 0, -2, "         0", "        -2"},
           Case{"{Enter}1234567890", 25, 1234567890, "        25", "1234567890"},
       }) {
    Params p(c.keys);
    EXPECT_EQ(p.vperc.whole, c.vperc) << c.keys;
    EXPECT_EQ(p.vsize.whole, c.vsize) << c.keys;
    EXPECT_EQ(p.con.text_at(5, 38, 10), c.perc_shown) << c.keys;
    EXPECT_EQ(p.con.text_at(6, 38, 10), c.size_shown) << c.keys;
    EXPECT_EQ(p.con.keys_left(), 0u) << c.keys;
  }
}

TEST(Dialogue, WaitMessageOverwritesTheStartOfTheLastNote) {
  Params p("5{Enter}{Enter}");
  wait_message(p.con);
  const std::string& note = kNotes.back().second;
  // The message is 14 wide and written over the note without clearing the row, so the note goes on
  // from its 15th character.
  EXPECT_EQ(p.con.row_text(17), row_with(2, " Please wait! " + note.substr(14)));
  EXPECT_EQ(p.con.text_at(17, 2, 14), " Please wait! ");
  // The form stays as last shown.
  EXPECT_EQ(p.con.row_text(5), row_with(2, kPercentPrompt + " " + "         5"));
}

TEST(Dialogue, LinksQuestionLayout) {
  const std::string question = "Do you wish to run the program for generating the links? (Y/N) ";
  const std::string warning =
      "(This may take a long time! Say 'N' unless you wish to draw the aggregated network.)";
  EXPECT_EQ(question.size(), 63u);
  MemoryConsole con;
  con.write_at(3, 0, "left over from the form");
  // The answer comes in with a value, which is shown in the field and kept when Enter is the first
  // key.
  std::string vcoocc = "N";
  feed_script(con, "{Enter}");
  links_question(con, vcoocc);
  EXPECT_EQ(con.row_text(3), std::string(80, ' '));
  // The question starts at column 1 and is 63 wide, so with one blank after it the answer stands
  // at 1 + 63 + 1 = 65.
  EXPECT_EQ(con.row_text(10), row_with(1, question + " N"));
  // From column 1 there is room for 79 characters, and the warning is longer.
  EXPECT_EQ(con.row_text(11), row_with(1, warning.substr(0, 79)));  // cut at the right edge
  EXPECT_EQ(con.attr_at(10, 64), Attr::Normal);
  EXPECT_EQ(con.attr_at(10, 65), Attr::Field);
  EXPECT_EQ(con.attr_at(10, 66), Attr::Normal);
  // The first key is asked for on the answer itself, the single cell in the field colour.
  EXPECT_EQ(con.read_positions()[0], (MemoryConsole::Position{10, 65}));
  EXPECT_EQ(con.cursor_row(), 23);
  EXPECT_EQ(con.cursor_col(), 0);
  EXPECT_EQ(vcoocc, "N");
}

TEST(Dialogue, LinksQuestionAnswers) {
  struct Case {
    const char* keys;
    const char* answer;
    std::size_t keys_left;
  };
  // A character ends the question at once; the keys after it stay unread.
  for (const Case& c : {Case{"y{Enter}", "y", 1}, Case{"Y", "Y", 0}, Case{" {Enter}", " ", 1},
                        Case{"n{Enter}", "n", 1}, Case{"{Enter}", "N", 0}, Case{"{Esc}", "N", 0}, Case{"", "N", 0}}) {
    MemoryConsole con;
    std::string vcoocc = "N";
    feed_script(con, c.keys);
    links_question(con, vcoocc);
    EXPECT_EQ(vcoocc, c.answer) << c.keys;
    EXPECT_EQ(con.text_at(10, 65, 1), c.answer) << c.keys;
    EXPECT_EQ(con.keys_left(), c.keys_left) << c.keys;
  }
}

// Keeps what the screen showed each time it was cleared.
class ScreenAtClears : public MemoryConsole {
 public:
  // The copy must come before the base class clears, as there would be only blanks to keep
  // afterwards.
  void clear() override {
    std::vector<std::string> screen;
    for (int r = 0; r < rows(); ++r) screen.push_back(row_text(r));
    before_clear.push_back(std::move(screen));
    MemoryConsole::clear();
  }
  std::vector<std::vector<std::string>> before_clear;
};

// The empty strings count: each is echoed as a blank row, so the text takes twelve rows.
const std::vector<std::string> kAbout = {
    "This program reads an output file of https://www.gpsvisualizer.com/geocoder/, ",
    "both in the Yahoo format, and produces a file cities.kml which ",
    "can be overlayed on Google Maps. The file cities.paj specifies an overlay ",
    "in Pajek. Inp_gps.txt can be read into the GPS Visualizer ",
    "at https://www.gpsvisualizer.com/map_input. ",
    "",
    "The input file should be named \"geo.txt\". ",
    "",
    "The program presumes that the files words.dbf and inv.dbf were generated ",
    "in the same folder running morvel1.exe previously. If coocc.dbf is present, ",
    "this file is used for including the network data.",
    "",
};

TEST(Dialogue, AboutTextIsEchoedFromRowOneAndClearedAtOnce) {
  test::TempDir dir;
  ScreenAtClears con;
  ScriptedChoices answers;
  ErrorReport report(answers);
  Output out(dir.path(), con, report);
  // Marks the screen so that the copy made at the first clear can be told from the one made at the
  // second.
  con.write_at(20, 0, "the form");
  about_text(con, out);
  EXPECT_EQ(con.echoed(), kAbout);
  // One clear comes before the text and one after it. The first copy therefore holds the form, the
  // second the text as it stood just before it went.
  ASSERT_EQ(con.before_clear.size(), 2u);
  EXPECT_EQ(con.before_clear[0][20], row_with(0, "the form"));
  const std::vector<std::string>& shown = con.before_clear[1];
  // The first clear leaves the cursor on row 0 and each echo moves down first, so line i stands on
  // row i + 1. Twelve lines end on row 12, and nothing scrolls.
  EXPECT_EQ(shown[0], std::string(80, ' '));
  for (std::size_t i = 0; i < kAbout.size(); ++i) EXPECT_EQ(shown[i + 1], row_with(0, kAbout[i])) << i;
  for (int r = 0; r < con.rows(); ++r) EXPECT_EQ(con.row_text(r), std::string(80, ' ')) << r;
  EXPECT_EQ(con.keys_left(), 0u);
  // No choice was asked for, so the text went out without an error being reported.
  EXPECT_TRUE(answers.asked().empty());
}

TEST(Dialogue, AboutTextWithEchoOffShowsOnlyTheClears) {
  test::TempDir dir;
  ScreenAtClears con;
  ScriptedChoices answers;
  ErrorReport report(answers);
  Output out(dir.path(), con, report);
  out.set_echo(false);
  con.write_at(20, 0, "the form");
  about_text(con, out);
  EXPECT_TRUE(con.echoed().empty());
  // Turning the echo off drops the lines but not the clears, so the form is still wiped.
  ASSERT_EQ(con.before_clear.size(), 2u);
  // The second copy is blank throughout: the first clear took the form away and no line was
  // written after it.
  for (int r = 0; r < con.rows(); ++r) EXPECT_EQ(con.before_clear[1][static_cast<std::size_t>(r)], std::string(80, ' '));
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));  // nothing spooled
}

}  // namespace
}  // namespace kestrin
