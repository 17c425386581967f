/*
 * Pins down how numbers behave from arithmetic through fixed-width field storage to printed text.
 * A value carries a kind (whole or decimal), a width and a count of decimals, and these decide how
 * long its default text is, so the tables check them along with the value. Many cases pass through
 * a helper that writes a number into a field and reads it back, because later steps see the
 * rounded field text and not the original double. Other cases look at one stage alone: field text,
 * layout, parsing, rounding or trimming. The tests share helpers and constants but no mutable
 * state, so they can run in any order.
 */
#include "base/numeric.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace kestrin {
namespace {

using Kind = Numeric::Kind;
// As a double, 2^63 - 1 rounds up to 2^63. The overflow and comparison cases below depend on that
// gap.
constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();

// What a field N(len,dec) holding x reads back as.
Numeric field(const Numeric& x, int len, int dec) {
  const auto text = field_text(x, len, dec);
  // A non-fatal check, since ASSERT_TRUE can't be used in a function that returns a value. After a
  // failure the next line goes on with a field full of asterisks, which reads back as zero, so the
  // empty optional is never dereferenced.
  EXPECT_TRUE(text.has_value()) << "value does not fit N(" << len << "," << dec << ")";
  return read_field(text.value_or(std::string(static_cast<std::size_t>(len), '*')), len, dec);
}
// Gives the double as many decimals as the field has. The digits are still cut by the field text:
// 100.0 / 3.0 in N(7,3) becomes " 33.333" and comes back as 33.333.
Numeric field(double v, int len, int dec) { return field(decimal(v, dec), len, dec); }

// For cases where not fitting is an expected result: it turns the empty optional into a marker
// that a table can compare, where field() would fail the test.
std::string stored(const Numeric& x, int len, int dec) {
  const auto text = field_text(x, len, dec);
  return text ? *text : "<no fit>";
}

// n must not be negative: the cast would turn it into a huge count and the string constructor
// would throw.
std::string blanks(int n) { return std::string(static_cast<std::size_t>(n), ' '); }

struct TextCase {
  const char* what;
  // Computed while the table is being built, so every call in a table has run before its first
  // comparison. An exception in one entry loses the results of the whole table.
  std::string got;
  std::string want;
};

// A failure is reported at the comparison in this loop, not at the table entry, so the label is
// what leads back to the case.
void expect_texts(const std::vector<TextCase>& cases) {
  for (const auto& c : cases) EXPECT_EQ(c.got, c.want) << c.what;
}

void expect_numeric(const Numeric& n, Kind kind, double value, int width, int decimals,
                    const std::string& what) {
  // Attaches the label to whichever of the four checks fails, since all tables share these lines.
  SCOPED_TRACE(what);
  EXPECT_EQ(n.kind, kind);
  // Exact comparison with no tolerance. Infinities match themselves and -0.0 matches 0.0, but a
  // NaN would never pass.
  EXPECT_EQ(n.value(), value);
  EXPECT_EQ(n.width, width);
  EXPECT_EQ(n.decimals, decimals);
}

// Each pair sits on both sides of the step from width 10 to 20. Wholes step after nine digits with
// either sign. Decimals may reach 9999999999 when positive but only -999999999 when negative, as
// the sign takes a place. An explicit third argument replaces the default.
TEST(Numeric, DefaultWidths) {
  EXPECT_EQ(whole(999999999).width, 10);
  EXPECT_EQ(whole(1000000000).width, 20);
  EXPECT_EQ(whole(-999999999).width, 10);
  EXPECT_EQ(whole(-1000000000).width, 20);
  EXPECT_EQ(decimal(9999999999.0, 2).width, 10);
  EXPECT_EQ(decimal(9999999999.5, 2).width, 20);
  EXPECT_EQ(decimal(-999999999.0, 2).width, 10);
  EXPECT_EQ(decimal(-999999999.5, 2).width, 20);
  EXPECT_EQ(decimal(1.5, 1, 7).width, 7);
}

// Sums take the larger count of decimals (1 and 2 give 2), products add them (1 + 2 = 3), and
// quotients have 2 even for operands with 3. Binary results get a fresh default width, so N(6) + 1
// is 10 wide, while negation keeps its operand's width. Wholes that leave 64 bits turn into
// decimals, and dividing by zero gives a whole 0.
TEST(Numeric, ArithmeticResultKinds) {
  const struct {
    const char* what;
    Numeric got;
    Kind kind;
    double value;
    int width, decimals;
  } cases[] = {
      {"2 + 3", whole(2) + whole(3), Kind::Whole, 5, 10, 0},
      {"999999999 + 1", whole(999999999) + whole(1), Kind::Whole, 1e9, 20, 0},
      {"max + 1", whole(kMax) + whole(1), Kind::Decimal, 9223372036854775808.0, 20, 0},
      {"min - 1", whole(kMin) - whole(1), Kind::Decimal, -9223372036854775808.0, 20, 0},
      {"7 - 9", whole(7) - whole(9), Kind::Whole, -2, 10, 0},
      {"N(6) + 1 has the default width", field(whole(12), 6, 0) + whole(1), Kind::Whole, 13, 10, 0},
      {"3 * 4", whole(3) * whole(4), Kind::Whole, 12, 10, 0},
      {"max * 2", whole(kMax) * whole(2), Kind::Decimal, 2.0 * 9223372036854775808.0, 20, 0},
      {"1.5 + 0.25", decimal(1.5, 1) + decimal(0.25, 2), Kind::Decimal, 1.75, 10, 2},
      {"1 + 0.5", whole(1) + decimal(0.5, 1), Kind::Decimal, 1.5, 10, 1},
      {"2.5 - 3", decimal(2.5, 1) - whole(3), Kind::Decimal, -0.5, 10, 1},
      {"1.5 * 0.25", decimal(1.5, 1) * decimal(0.25, 2), Kind::Decimal, 0.375, 10, 3},
      {"2 * 1.96", whole(2) * decimal(1.96, 2), Kind::Decimal, 2 * 1.96, 10, 2},
      {"100 / 4", whole(100) / whole(4), Kind::Decimal, 25, 10, 2},
      {"1.000 / 3.000", decimal(1.0, 3) / decimal(3.0, 3), Kind::Decimal, 1.0 / 3.0, 10, 2},
      {"5 / 0", whole(5) / whole(0), Kind::Whole, 0, 10, 0},
      {"5.5 / 0.0", decimal(5.5, 1) / decimal(0.0, 1), Kind::Whole, 0, 10, 0},
      {"-(2.5 in width 7)", -decimal(2.5, 1, 7), Kind::Decimal, -2.5, 7, 1},
      {"-(N(6) 12)", -field(whole(12), 6, 0), Kind::Whole, -12, 6, 0},
  };
  for (const auto& c : cases) expect_numeric(c.got, c.kind, c.value, c.width, c.decimals, c.what);
}

TEST(Numeric, ComparisonsAreExactByValue) {
  EXPECT_TRUE(whole(1) == decimal(1.0, 1));
  EXPECT_TRUE(whole(100) / whole(4) == whole(25));
  // In doubles 0.1 + 0.2 is slightly above 0.3, and the single decimal both sides carry does not
  // round the difference away.
  EXPECT_FALSE(decimal(0.1, 1) + decimal(0.2, 1) == decimal(0.3, 1));
  EXPECT_TRUE(whole(3) < decimal(3.5, 1));
  EXPECT_TRUE(decimal(-0.5, 1) < whole(0));
  EXPECT_TRUE(decimal(2.0, 1) >= whole(2));
  // 2^53 + 1 has no double; it still compares above 2^53.
  EXPECT_TRUE(whole((std::int64_t{1} << 53) + 1) > decimal(9007199254740992.0, 0));
  // Converting kMax to double first would give exactly 2^63 and make the two equal, so a mixed
  // comparison must not go through double alone.
  EXPECT_FALSE(whole(kMax) == decimal(9223372036854775808.0, 0));
  EXPECT_TRUE(whole(kMax) < decimal(9223372036854775808.0, 0));
  const Numeric nan = decimal(std::nan(""), 2);
  // A NaN is unequal even to itself and is ordered neither below nor above zero, so code that
  // sorts or searches by these operators can't rely on a total order.
  EXPECT_FALSE(nan == nan);
  EXPECT_FALSE(nan < whole(0));
  EXPECT_FALSE(whole(0) < nan);
  // Equal field texts read as equal values.
  EXPECT_TRUE(field(100.0 / 3.0, 7, 3) == field(33.333, 7, 3));
}

TEST(Numeric, TextsOfTheRun) {
  // The count passes through an N(6) field before 1 is added, so a count of 0 gives log(1) and the
  // text "0.00" instead of minus infinity.
  const auto log_of_count = [](std::int64_t n) { return ltrim(str(log(field(whole(n), 6, 0) + whole(1)))); };
  // Rounds twice, first to the three decimals of N(7,3), then to one decimal in five places.
  // 999.94 shows "999.9", but 999.95 rounds up to 1000.0, which needs six places and so becomes
  // five asterisks.
  const auto str51 = [](double v) { return ltrim(str(field(v, 7, 3), 5, 1)); };
  expect_texts({
      {"LATIT 40.12346", alltrim(str(field(40.12346, 10, 5))), "40.12346"},
      {"LATIT -122.12346", str(field(-122.12346, 10, 5)), "-122.12346"},
      {"LATIT 0", alltrim(str(field(0.0, 10, 5))), "0.00000"},
      {"LATIT -0.1275", str(field(-0.1275, 10, 5)), "  -0.12750"},
      {"PATCOUNT 0", ltrim(str(field(whole(0), 6, 0))), "0"},
      {"PATCOUNT 12", str(field(whole(12), 6, 0)), "    12"},
      {"LOG 0+1", log_of_count(0), "0.00"},
      {"LOG 1+1", log_of_count(1), "0.69"},
      {"LOG 2+1", log_of_count(2), "1.10"},
      {"LOG 3+1", log_of_count(3), "1.39"},
      {"LOG 10+1", log_of_count(10), "2.40"},
      {"LOG 99+1", log_of_count(99), "4.61"},
      {"LOG 999999+1", log_of_count(999999), "13.82"},
      {"LOG untrimmed", str(log(whole(1))), blanks(9) + "0.00"},
      {"VPERC 25", str(whole(25)), blanks(8) + "25"},
      {"OBSERVED 3", str51(3), "3.0"},
      {"OBSERVED 12.345", str51(12.345), "12.3"},
      {"OBSERVED 999.94", str51(999.94), "999.9"},
      {"OBSERVED 999.95", str51(999.95), "*****"},
      {"OBSERVED 999.999", str51(999.999), "*****"},
      {"EXPECTED 0.375", str51(0.375), "0.4"},
      {"EXPECTED 0.25", str51(0.25), "0.3"},
      {"EXPECTED 0.35", str51(0.35), "0.4"},
      {"EXPECTED 2.5", str51(2.5), "2.5"},
      {"IOBS 3", str(field(whole(3), 6, 0), 5, 0), "    3"},
      {"RECNO 1", "n" + ltrim(str(whole(1))), "n1"},
      {"RECNO untrimmed", str(whole(1)), blanks(9) + "1"},
      {"cell 0", ltrim(trim(str(field(whole(0), 6, 0)))), "0"},
      {"cell 17", ltrim(trim(str(field(whole(17), 6, 0)))), "17"},
      {"100 / 4", ltrim(str(whole(100) / whole(4))), "25.00"},
      {"LOG 0", str(log(whole(0))), std::string(23, '*')},
      {"LOG -1", str(log(decimal(-1.0, 1))), std::string(23, '*')},
  });
}

// The length counts the sign and the point, so N(7,3) spans -99.999 to 999.999. Fit is judged
// after rounding: -99.9994 becomes "-99.999" and fits, while -99.9996 becomes -100.000, eight
// characters, and does not.
TEST(Numeric, StoringIntoFields) {
  expect_texts({
      {"100/3 N(7,3)", stored(whole(100) / whole(3), 7, 3), " 33.333"},
      {"200/3 N(7,3)", stored(whole(200) / whole(3), 7, 3), " 66.667"},
      {"1.5625 N(7,3)", stored(decimal(1.5625, 4), 7, 3), "  1.563"},
      {"12 N(7,3)", stored(whole(12), 7, 3), " 12.000"},
      {"999.999 N(7,3)", stored(decimal(999.999, 3), 7, 3), "999.999"},
      {"-99.9994 N(7,3)", stored(decimal(-99.9994, 4), 7, 3), "-99.999"},
      {"-99.9996 N(7,3)", stored(decimal(-99.9996, 4), 7, 3), "<no fit>"},
      {"-100 N(7,3)", stored(whole(-100), 7, 3), "<no fit>"},
      {"1000 N(7,3)", stored(whole(1000), 7, 3), "<no fit>"},
      {"999.9996 N(7,3)", stored(decimal(999.9996, 4), 7, 3), "<no fit>"},
      {"12 N(10,3)", stored(whole(12), 10, 3), "    12.000"},
      {"40.1234567 N(10,5)", stored(decimal(40.1234567, 7), 10, 5), "  40.12346"},
      {"9999.99999 N(10,5)", stored(decimal(9999.99999, 5), 10, 5), "9999.99999"},
      {"-999.99999 N(10,5)", stored(decimal(-999.99999, 5), 10, 5), "-999.99999"},
      {"999999 N(6)", stored(whole(999999), 6, 0), "999999"},
      {"-99999 N(6)", stored(whole(-99999), 6, 0), "-99999"},
      {"1000000 N(6)", stored(whole(1000000), 6, 0), "<no fit>"},
      {"-100000 N(6)", stored(whole(-100000), 6, 0), "<no fit>"},
      {"2.5 N(6)", stored(decimal(2.5, 1), 6, 0), "     3"},
      {"-2.5 N(6)", stored(decimal(-2.5, 1), 6, 0), "    -3"},
      {"9999999 N(7)", stored(whole(9999999), 7, 0), "9999999"},
  });
}

// Two near-halves show where rounding turns: both doubles lie just below the half, but 8.995 has
// 17th digit 2 and goes up to 9.00, while 8.165 has 17th digit 1 and stays 8.16. The lift from a 4
// followed by 9s also needs a nonzero digit already shown, so 0.045 gives 0.05 with two decimals
// but 0.0 with one.
TEST(Numeric, Layout) {
  const double inf = std::numeric_limits<double>::infinity();
  // A text that doesn't fit, sign and leading 0 included, becomes asterisks over the full size, as
  // do infinity and NaN. The sign is dropped when all shown digits are zero, which frees its
  // place: -0.4 without decimals fits in one character as "0".
  expect_texts({
      // rounding at the last shown position, 16 significant digits
      {"8.995 2 dec", str(decimal(8.995, 3), 13, 2), blanks(9) + "9.00"},
      {"8.165 2 dec: 17th digit 1", str(decimal(8.165, 3), 4, 2), "8.16"},
      {"0.15 1 dec", str(decimal(0.15, 2), 3, 1), "0.2"},
      {"0.045 2 dec", str(decimal(0.045, 3), 4, 2), "0.05"},
      {"0.045 1 dec: no shown digit", str(decimal(0.045, 3), 3, 1), "0.0"},
      {"below 0.5 by one step, 0 dec: no shown digit", str(decimal(0.49999999999999994, 1), 1), "0"},
      {"below 0.05 by one step, 1 dec", str(decimal(0.049999999999999996, 1), 3, 1), "0.0"},
      {"1.25 1 dec", str(decimal(1.25, 2), 4, 1), " 1.3"},
      {"0.1 20 dec", str(decimal(0.1, 1), 22, 20), "0.10000000000000000000"},
      {"1e-300 3 dec", str(decimal(1e-300, 2), 6, 3), " 0.000"},
      {"1e22", str(decimal(1e22, 0), 24, 0), " 1" + std::string(22, '0')},
      // carries
      {"9.96 -> 10.0", str(decimal(9.96, 2), 4, 1), "10.0"},
      {"9.96 too wide", str(decimal(9.96, 2), 3, 1), "***"},
      {"99.5 0 dec", str(decimal(99.5, 1), 3), "100"},
      // signs
      {"-0.5 in 13, 2 dec", str(decimal(-0.5, 1), 13, 2), blanks(8) + "-0.50"},
      {"-0.0004 3 dec", str(decimal(-0.0004, 4), 5, 3), "0.000"},
      {"-0.045 1 dec", str(decimal(-0.045, 3), 4, 1), " 0.0"},
      {"-0.045 2 dec", str(decimal(-0.045, 3), 5, 2), "-0.05"},
      {"-0.0 1 dec", str(decimal(-0.0, 1), 4, 1), " 0.0"},
      {"-0.25 filled", str(decimal(-0.25, 2), 5, 2), "-0.25"},
      {"-5.25 no room for sign", str(decimal(-5.25, 2), 4, 2), "****"},
      {"-9.5 carry, no room", str(decimal(-9.5, 1), 2), "**"},
      {"-0.4 0 dec", str(decimal(-0.4, 1), 1), "0"},
      {"0.5 below 1 needs its 0", str(decimal(0.5, 1), 4, 3), "****"},
      // whole numbers
      {"-12 2 dec", str(whole(-12), 8, 2), "  -12.00"},
      {"-99 in 3", str(whole(-99), 3), "-99"},
      {"-999 in 3", str(whole(-999), 3), "***"},
      {"12345 in 4", str(whole(12345), 4), "****"},
      {"1234567890", str(whole(1234567890)), blanks(10) + "1234567890"},
      {"int64 min", str(whole(kMin)), "-9223372036854775808"},
      {"int64 max", str(whole(kMax), 20), " 9223372036854775807"},
      // not finite
      {"inf", str(decimal(inf, 2), 6, 2), "******"},
      {"nan", str(decimal(std::nan(""), 2), 4), "****"},
      // size and decimals choice
      {"default: width + 1 + decimals", str(decimal(1.5, 1, 3)), "  1.5"},
      {"STR(x, w) shows no decimals", str(decimal(7.25, 2), 4), "   7"},
      {"STR(x, 1, d) drops d", str(decimal(7.4, 1), 1, 3), "7"},
      {"w <= 0 means 10", str(whole(5), 0), blanks(9) + "5"},
      {"w <= 0 means 10, with d", str(decimal(1.25, 2), -3, 1), blanks(7) + "1.3"},
      {"negative d means 0", str(decimal(2.5, 1), 4, -1), "   3"},
      {"width capped at 90", str(decimal(1.0, 0, 200)), blanks(89) + "1"},
  });
  // A size of 0 is taken literally here and reported as an empty optional, whereas str() reads a
  // size of 0 as 10.
  EXPECT_EQ(layout(whole(1), 0, 0), std::nullopt);
}

// With decimals, the width read back leaves out the point and the decimals: N(7,3) gives 7 - 3 - 1
// = 3. Blank and asterisk fields read as zero, whole or decimal by the field's own decimals, but a
// point in the text makes the value decimal even in N(6,0).
TEST(Numeric, ReadingFields) {
  const struct {
    const char* text;
    int len, dec;
    Kind kind;
    double value;
    int width, decimals;
  } cases[] = {
      {" 33.333", 7, 3, Kind::Decimal, 33.333, 3, 3},
      {"-99.999", 7, 3, Kind::Decimal, -99.999, 3, 3},
      {"       ", 7, 3, Kind::Decimal, 0, 3, 3},
      {"*******", 7, 3, Kind::Decimal, 0, 3, 3},
      {"  40.12346", 10, 5, Kind::Decimal, 40.12346, 4, 5},
      {"    12", 6, 0, Kind::Whole, 12, 6, 0},
      {"   -17", 6, 0, Kind::Whole, -17, 6, 0},
      {"      ", 6, 0, Kind::Whole, 0, 6, 0},
      {"******", 6, 0, Kind::Whole, 0, 6, 0},
      {"  12.5", 6, 0, Kind::Decimal, 12.5, 6, 0},
  };
  for (const auto& c : cases) {
    const Numeric n = read_field(c.text, c.len, c.dec);
    expect_numeric(n, c.kind, c.value, c.width, c.decimals, c.text);
    // The default text is as long as the field the value came from: N(7,3) reads as width 3, and 3
    // + 1 + 3 = 7.
    EXPECT_EQ(str(n).size(), static_cast<std::size_t>(c.len)) << c.text;
  }
  // A stored value reads back as its rounded text, and shows that text again.
  for (double v : {100.0 / 3.0, 1.5625, -99.9994, 0.35, 999.95 - 0.001, 0.0}) {
    const auto text = field_text(decimal(v, 4), 7, 3);
    // Must be fatal, because the lines after it dereference the optional.
    ASSERT_TRUE(text.has_value()) << v;
    EXPECT_EQ(str(read_field(*text, 7, 3)), *text) << v;
    // Storing again must not move the last digit: 1.5625 is stored as "  1.563", and the 1.563
    // read from it has to give the same text.
    EXPECT_EQ(field_text(read_field(*text, 7, 3), 7, 3), text) << v;
  }
}

// Halves go away from zero, so -2.5 gives -3. The nudge adds about 5.6e-16 near 2.5, enough to
// carry 2.4999999999999996 onto 2.5 and up to 3, but far too little to lift 2.4999. The result
// takes the default width of 10, even for a value from an N(6) field.
TEST(Numeric, Round) {
  const struct {
    Numeric x;
    std::int64_t want;
  } cases[] = {
      {decimal(2.5, 1), 3},       {decimal(2.4999, 4), 2},  {decimal(0.25, 2), 0},
      {decimal(1.5, 1), 2},       {decimal(-2.5, 1), -3},   {decimal(-1.5, 1), -2},
      {decimal(-0.4, 1), 0},      {decimal(0.0, 2), 0},     {decimal(1234567.5, 1), 1234568},
      {decimal(0.5, 1), 1},       {field(whole(7), 6, 0), 7},
      // the double just below 2.5 still goes up: the quotient is nudged by 1 + 2^-52
      {decimal(2.4999999999999996, 1), 3}, {decimal(-2.4999999999999996, 1), -3},
  };
  for (const auto& c : cases) {
    // Twelve places with four decimals just hold the longest value, 1234567.5000. The value one
    // step below 2.5 is labelled 2.5000 too, so that label alone doesn't tell the two cases apart.
    expect_numeric(round0(c.x), Kind::Whole, static_cast<double>(c.want), 10, 0,
                   "ROUND " + str(c.x, 12, 4));
  }
  const Numeric beyond = round0(decimal(3e20, 0));  // beyond 64 bits: stays a decimal
  EXPECT_EQ(beyond.kind, Kind::Decimal);
  EXPECT_EQ(beyond.decimals, 0);
  // Allows a few units in the last place, because the nudge can leave a trace in a value of this
  // size.
  EXPECT_DOUBLE_EQ(beyond.value(), 3e20);
}

// Reading skips leading blanks, tabs and line ends and stops at the first character that doesn't
// fit, so "1e5" is 1 and "- 5" is 0. A whole takes the text's length as its width, skipped
// characters included ("   25" gives 5), but an empty text gives 10 and eleven characters give 20.
// A point makes the result a decimal, with as many decimals as digits read after it.
TEST(Numeric, Val) {
  const struct {
    const char* text;
    Kind kind;
    double value;
    int width, decimals;
  } cases[] = {
      {"12", Kind::Whole, 12, 2, 0},
      {"", Kind::Whole, 0, 10, 0},
      {"3.5x", Kind::Decimal, 3.5, 10, 1},
      {"   25", Kind::Whole, 25, 5, 0},
      {" \t\r\n8", Kind::Whole, 8, 5, 0},
      {"-7", Kind::Whole, -7, 2, 0},
      {"+4.25", Kind::Decimal, 4.25, 10, 2},
      {"1.2.3", Kind::Decimal, 1.2, 10, 1},
      {"12.", Kind::Decimal, 12, 10, 0},
      {".5", Kind::Decimal, 0.5, 10, 1},
      {"abc", Kind::Whole, 0, 3, 0},
      {"-", Kind::Whole, 0, 1, 0},
      {"- 5", Kind::Whole, 0, 3, 0},
      {".", Kind::Decimal, 0, 10, 0},
      {"1e5", Kind::Whole, 1, 3, 0},
      {"1234567890", Kind::Whole, 1234567890, 10, 0},
      {"12345678901", Kind::Whole, 12345678901.0, 20, 0},
      {"-9223372036854775808", Kind::Whole, -9223372036854775808.0, 20, 0},
      {"99999999999999999999", Kind::Decimal, 1e20, 20, 0},
  };
  for (const auto& c : cases) expect_numeric(val(c.text), c.kind, c.value, c.width, c.decimals, c.text);
  // Four hundred digits exceed the largest double, about 1.8e308, and must end as infinity rather
  // than an error. The next line does the same at the small end, where 1e-401 becomes 0.
  EXPECT_EQ(val(std::string(400, '9')).value(), std::numeric_limits<double>::infinity());
  EXPECT_EQ(val("0." + std::string(400, '0') + "1").value(), 0.0);
}

// Arguments outside the domain give fixed results: minus infinity for a logarithm of zero or less,
// 0 for the root of a negative number. abs() keeps the field width of a whole that is already
// positive, but negating one gives it the default width. The absolute value of kMin, 2^63, has no
// 64-bit whole and becomes a decimal.
TEST(Numeric, LogSqrtAbs) {
  const double inf = std::numeric_limits<double>::infinity();
  const struct {
    const char* what;
    Numeric got;
    Kind kind;
    double value;
    int width, decimals;
  } cases[] = {
      {"LOG 0", log(whole(0)), Kind::Decimal, -inf, 20, 2},
      {"LOG -1", log(decimal(-1.0, 1)), Kind::Decimal, -inf, 20, 2},
      {"LOG e^2", log(decimal(std::exp(2.0), 3)), Kind::Decimal, std::log(std::exp(2.0)), 10, 2},
      {"SQRT 16", sqrt(whole(16)), Kind::Decimal, 4, 10, 2},
      {"SQRT 2.25", sqrt(decimal(2.25, 2)), Kind::Decimal, 1.5, 10, 2},
      {"SQRT 0", sqrt(whole(0)), Kind::Decimal, 0, 10, 2},
      {"SQRT -4", sqrt(whole(-4)), Kind::Decimal, 0, 10, 2},
      {"ABS N(6) 12", abs(field(whole(12), 6, 0)), Kind::Whole, 12, 6, 0},
      {"ABS N(6) -17", abs(field(whole(-17), 6, 0)), Kind::Whole, 17, 10, 0},
      {"ABS int64 min", abs(whole(kMin)), Kind::Decimal, 9223372036854775808.0, 20, 0},
      {"ABS N(7,3) -1.25", abs(field(-1.25, 7, 3)), Kind::Decimal, 1.25, 10, 3},
  };
  for (const auto& c : cases) expect_numeric(c.got, c.kind, c.value, c.width, c.decimals, c.what);
  // Width 10 plus the point and two decimals makes 13 characters, nine of them blanks.
  EXPECT_EQ(str(sqrt(whole(16))), blanks(9) + "4.00");
}

// The two ends differ: the left side loses blanks, tabs, carriage returns and line feeds, the
// right side only blanks, so a tab at the end stops the trim. "\x1a" and "a" are separate literals
// because a hex escape would otherwise take in the a as another digit.
TEST(Numeric, Trims) {
  expect_texts({
      {"ltrim controls", ltrim(" \t\r\nab "), "ab "},
      {"ltrim nothing", ltrim("ab"), "ab"},
      {"ltrim blanks", ltrim("   "), ""},
      {"ltrim other controls stay", ltrim("\x1a" "a"), "\x1a" "a"},
      {"trim blanks only", trim("  ab \t "), "  ab \t"},
      {"trim", trim("ab  "), "ab"},
      {"trim blanks", trim("   "), ""},
      {"trim nothing", trim(""), ""},
      {"alltrim", alltrim("  a b  "), "a b"},
      {"alltrim tab at end stays", alltrim("\tx \t"), "x \t"},
      // Padded fields: runs of blanks longer than eight, text ending at any place.
      {"trim a long run", trim("Paris, FR" + std::string(71, ' ')), "Paris, FR"},
      {"trim eight blanks before a text", trim("        a" + std::string(16, ' ')), "        a"},
      {"trim a run of exactly sixteen", trim("abcdefgh" + std::string(16, ' ')), "abcdefgh"},
      {"trim a tab in the run", trim("a\t" + std::string(15, ' ')), "a\t"},
      {"trim forty blanks", trim(std::string(40, ' ')), ""},
  });
}

}  // namespace
}  // namespace kestrin
