// Editing a form of entry fields on the in-memory screen.
#include "run/form.h"

#include <gtest/gtest.h>

#include "doubles/memory_console.h"
#include "key_script.h"

namespace kestrin {
namespace {

using test::feed_script;

// Two numeric fields as on the parameter form: 25 at (5, 38), 1 at (6, 38).
struct TwoNumbers {
  MemoryConsole con;
  Numeric first = whole(25);
  Numeric second = whole(1);
  Form form{con};

  explicit TwoNumbers(std::string_view keys) {
    form.add_numeric(5, 38, first);
    form.add_numeric(6, 38, second);
    feed_script(con, keys);
    form.edit();
  }
};

struct NumericCase {
  const char* keys;
  std::int64_t first, second;
  const char* first_shown;
  const char* second_shown;
  std::size_t keys_left;
};

class NumericEditing : public ::testing::TestWithParam<NumericCase> {};

TEST_P(NumericEditing, ValuesAndFieldTexts) {
  const NumericCase& c = GetParam();
  TwoNumbers t(c.keys);
  EXPECT_TRUE(t.first.is_whole());
  EXPECT_TRUE(t.second.is_whole());
  EXPECT_EQ(t.first.whole, c.first);
  EXPECT_EQ(t.second.whole, c.second);
  EXPECT_EQ(t.con.text_at(5, 38, 10), c.first_shown);
  EXPECT_EQ(t.con.text_at(6, 38, 10), c.second_shown);
  EXPECT_EQ(t.con.keys_left(), c.keys_left);
}

INSTANTIATE_TEST_SUITE_P(
    Form, NumericEditing,
    ::testing::Values(
        // Enter leaves each field untouched.
        NumericCase{"{Enter}{Enter}", 25, 1, "        25", "         1", 0},
        // The first digit blanks the field; the value is shown right-aligned after.
        NumericCase{"5{Enter}{Enter}", 5, 1, "         5", "         1", 0},
        // The blank left between the digits does not count.
        NumericCase{"3{Right}0{Enter}{Enter}", 30, 1, "        30", "         1", 0},
        // A cursor move first keeps the field: the 3 lands in the second column.
        NumericCase{"{Right}3{Enter}{Enter}", 325, 1, "       325", "         1", 0},
        // Ten digits move on without Enter; in the second field they end the form.
        NumericCase{"12345678909876543210{Esc}", 1234567890, 9876543210, "1234567890", "9876543210", 1},
        // Esc in the second field discards its change; the first keeps what it got.
        NumericCase{"5{Enter}7{Esc}", 5, 1, "         5", "         1", 0},
        NumericCase{"{Enter}7{Esc}", 25, 1, "        25", "         1", 0},
        // Esc in the first field.
        NumericCase{"4{Esc}{Enter}", 25, 1, "        25", "         1", 1},
        // The end of input counts as Esc.
        NumericCase{"4", 25, 1, "        25", "         1", 0},
        // A minus sign makes the value negative, wherever it stands; zero is accepted.
        NumericCase{"-5{Enter}0{Enter}", -5, 0, "        -5", "         0", 0},
        NumericCase{"1-2{Enter}{Enter}", -12, 1, "       -12", "         1", 0},
        NumericCase{"+7{Enter}{Enter}", 7, 1, "         7", "         1", 0},
        // Other characters are ignored and do not blank the field.
        NumericCase{"ab{Enter}{Enter}", 25, 1, "        25", "         1", 0},
        // "." and ",": the number so far right-aligned, further characters ignored...
        NumericCase{"12.3{Enter}{Enter}", 12, 1, "        12", "         1", 0},
        NumericCase{"7,{Enter}{Enter}", 7, 1, "         7", "         1", 0},
        // ... 0 in an untouched field ...
        NumericCase{".{Enter}{Enter}", 0, 1, "         0", "         1", 0},
        // ... after a cursor move the field is kept ...
        NumericCase{"{Right}.{Enter}{Enter}", 25, 1, "        25", "         1", 0},
        // ... until the cursor is moved back into the field (last column: leaves as Enter).
        NumericCase{"12.{Left}3{Enter}", 13, 1, "        13", "         1", 0},
        // Deleting.
        NumericCase{"{End}{BS}{Enter}{Enter}", 5, 1, "         5", "         1", 0},
        NumericCase{"{End}{Del}{Enter}{Enter}", 2, 1, "         2", "         1", 0},
        NumericCase{"{End}{Left}{CtrlY}{Enter}{Enter}", 0, 1, "         0", "         1", 0},
        NumericCase{"{BS}9{Enter}{Enter}", 925, 1, "       925", "         1", 0},
        // Undo.
        NumericCase{"5{CtrlU}{Enter}{Enter}", 25, 1, "        25", "         1", 0},
        NumericCase{"5{Enter}{Up}{CtrlU}{Enter}{Enter}", 5, 1, "         5", "         1", 0},
        // Insert mode shifts the rest right and drops the last character.
        NumericCase{"{Ins}{Right}{Right}9{Enter}{Enter}", 92, 1, "        92", "         1", 0},
        NumericCase{"{Ins}{End}7{Enter}", 27, 1, "        27", "         1", 0},
        // Moving between the fields.
        NumericCase{"{Up}5{Enter}{Enter}", 5, 1, "         5", "         1", 0},
        NumericCase{"{Enter}{Up}5{Enter}{Enter}", 5, 1, "         5", "         1", 0},
        NumericCase{"{Enter}{Down}7{Enter}", 25, 7, "        25", "         7", 0},
        NumericCase{"{Tab}8{ShiftTab}4{Enter}{Enter}", 4, 8, "         4", "         8", 0},
        NumericCase{"{Enter}9{CtrlHome}3{Enter}{Enter}", 3, 9, "         3", "         9", 0},
        // A field left by Up keeps its value even when the form then ends by Esc.
        NumericCase{"6{Up}{Esc}", 6, 1, "         6", "         1", 0},
        // Page Up, Page Down and Ctrl+W end the form, keeping the active field's value.
        NumericCase{"5{PgDn}7", 5, 1, "         5", "         1", 1},
        NumericCase{"{Enter}6{PgUp}7", 25, 6, "        25", "         6", 1},
        NumericCase{"5{CtrlW}7", 5, 1, "         5", "         1", 1},
        // Keys without meaning are ignored.
        NumericCase{"{Other}5{Other}{Enter}{Enter}", 5, 1, "         5", "         1", 0}));

TEST(Form, FieldsAreBlackOnWhiteAndShownAtCreation) {
  MemoryConsole con;
  Numeric v = whole(25);
  std::string s = "N";
  Form form(con);
  form.add_numeric(5, 38, v);
  form.add_text(10, 65, s);
  EXPECT_EQ(form.size(), 2u);
  EXPECT_EQ(con.text_at(5, 38, 10), "        25");
  EXPECT_EQ(con.text_at(10, 65, 1), "N");
  EXPECT_EQ(con.attr_at(5, 37), Attr::Normal);
  for (int c = 38; c < 48; ++c) EXPECT_EQ(con.attr_at(5, c), Attr::Field) << c;
  EXPECT_EQ(con.attr_at(5, 48), Attr::Normal);
  EXPECT_EQ(con.attr_at(10, 65), Attr::Field);
  EXPECT_EQ(con.attr_at(10, 66), Attr::Normal);
  form.clear();
  EXPECT_EQ(form.size(), 0u);
}

TEST(Form, CursorStartsAtTheFirstColumnAndFollowsTheTyping) {
  TwoNumbers t("1{Right}2.{Left}{Enter}{Home}{Enter}");
  using P = MemoryConsole::Position;
  std::vector<P> expected = {{5, 38}, {5, 39}, {5, 40}, {5, 41}, {5, 48}, {5, 47}, {6, 38}, {6, 38}};
  EXPECT_EQ(t.con.read_positions(), expected);
}

TEST(Form, InsShowsTheModeAtRowZeroColumnSixty) {
  MemoryConsole con;
  Numeric v = whole(25);
  Form form(con);
  form.add_numeric(5, 38, v);
  feed_script(con, "{Ins}");
  form.edit();
  EXPECT_EQ(con.text_at(0, 57, 9), "   Ins   ");
  MemoryConsole con2;
  Form form2(con2);
  form2.add_numeric(5, 38, v);
  con2.write_at(0, 60, "xxx");
  feed_script(con2, "{Ins}{Ins}");
  form2.edit();
  EXPECT_EQ(con2.text_at(0, 60, 3), "   ");
}

TEST(Form, EmptyFormEndsAtOnce) {
  MemoryConsole con;
  Form form(con);
  feed_script(con, "{Enter}");
  form.edit();
  EXPECT_EQ(con.keys_left(), 1u);
}

// A text field "alpha beta gamma", 16 columns, at (2, 4).
struct TextCase {
  const char* keys;
  const char* value;
  std::size_t keys_left;
};

class TextEditing : public ::testing::TestWithParam<TextCase> {};

TEST_P(TextEditing, Value) {
  const TextCase& c = GetParam();
  MemoryConsole con;
  std::string s = "alpha beta gamma";
  Form form(con);
  form.add_text(2, 4, s);
  feed_script(con, c.keys);
  form.edit();
  EXPECT_EQ(s, c.value);
  EXPECT_EQ(con.text_at(2, 4, 16), c.value);
  EXPECT_EQ(con.keys_left(), c.keys_left);
}

INSTANTIATE_TEST_SUITE_P(
    Form, TextEditing,
    ::testing::Values(
        // No blanking on the first key in a text field.
        TextCase{"X{Enter}", "Xlpha beta gamma", 0},
        TextCase{"{CtrlRight}{CtrlT}{Enter}", "alpha gamma     ", 0},
        TextCase{"{CtrlRight}{CtrlRight}{CtrlBS}{Enter}", "alpha gamma     ", 0},
        TextCase{"{End}{CtrlLeft}X{Enter}", "alpha beta Xamma", 0},
        TextCase{"{CtrlRight}{CtrlY}{Enter}", "alpha           ", 0},
        TextCase{"{Home}{Del}{Enter}", "lpha beta gamma ", 0},
        TextCase{"{Right}{BS}{Enter}", "lpha beta gamma ", 0},
        TextCase{"{Ins}{CtrlRight}new {Enter}", "alpha new beta g", 0},
        // The last column leaves the field as Enter does.
        TextCase{"{End}Z{Enter}", "alpha beta gammZ", 1},
        TextCase{"abc{Esc}", "alpha beta gamma", 0},
        TextCase{"Q{CtrlU}{Enter}", "alpha beta gamma", 0},
        // Any printable character, also "." and high bytes.
        TextCase{".\xE9{Enter}", ".\xE9pha beta gamma", 0}));

TEST(Form, OneColumnTextFieldEndsWithTheFirstCharacter) {
  struct Case {
    const char* keys;
    const char* value;
    std::size_t keys_left;
  };
  for (const Case& c : {Case{"y{Enter}", "y", 1}, Case{" {Enter}", " ", 1}, Case{"n", "n", 0},
                        Case{"{Enter}y", "N", 1}, Case{"{Esc}y", "N", 1}, Case{"{Right}{Left}Y", "Y", 0}}) {
    MemoryConsole con;
    std::string s = "N";
    Form form(con);
    form.add_text(10, 65, s);
    feed_script(con, c.keys);
    form.edit();
    EXPECT_EQ(s, c.value) << c.keys;
    EXPECT_EQ(con.keys_left(), c.keys_left) << c.keys;
  }
}

TEST(Form, NumericFieldValue) {
  struct Case {
    const char* text;
    std::int64_t value;
  };
  for (const Case& c : {Case{"        25", 25}, Case{"3 0       ", 30}, Case{"          ", 0}, Case{"-         ", 0},
                        Case{" - 4 2    ", -42}, Case{"+9        ", 9}, Case{"9999999999", 9999999999}}) {
    Numeric v = numeric_field_value(c.text);
    EXPECT_TRUE(v.is_whole()) << c.text;
    EXPECT_EQ(v.whole, c.value) << c.text;
  }
}

}  // namespace
}  // namespace kestrin
