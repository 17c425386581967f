// Number texts taken from a field's own bytes must be the bytes the exact
// way (read the field, lay it out with STR, trim) gives, for every text.
#include "layers/stored_number_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "layers/waypoint.h"

namespace kestrin {
namespace {

FieldRef field(int len, int dec) {
  FieldRef f;
  f.index = 0;
  f.offset = 1;
  f.width = len;
  f.decimals = dec;
  f.type = 'N';
  return f;
}

// The record holding `text` as its only field.
std::string record_of(const std::string& text) { return " " + text; }

std::string exact_trimmed(const std::string& text, int dec) {
  return ltrim(trim(str(read_field(text, static_cast<int>(text.size()), dec))));
}
std::string exact_ltrimmed(const std::string& text, int dec) {
  return ltrim(str(read_field(text, static_cast<int>(text.size()), dec)));
}

// Both texts of `text` against the exact way; tells whether it was its own form.
bool check(const std::string& text, int dec) {
  const std::string bytes = record_of(text);
  const Record r(bytes);
  const FieldRef f = field(static_cast<int>(text.size()), dec);
  std::string trimmed = "x";
  append_trimmed_str(trimmed, r, f);
  EXPECT_EQ(trimmed, "x" + exact_trimmed(text, dec)) << "[" << text << "] dec " << dec;
  std::string ltrimmed = "y";
  append_ltrimmed_str(ltrimmed, r, f);
  EXPECT_EQ(ltrimmed, "y" + exact_ltrimmed(text, dec)) << "[" << text << "] dec " << dec;
  if (dec == 0) {
    const auto v = own_form_whole(text, 0);
    EXPECT_EQ(v.has_value(), is_own_form(text, 0)) << "[" << text << "]";
    if (v) {
      const Numeric n = read_field(text, static_cast<int>(text.size()), 0);
      EXPECT_TRUE(n.is_whole()) << "[" << text << "]";
      EXPECT_EQ(*v, n.whole) << "[" << text << "]";
    }
  }
  return is_own_form(text, dec);
}

TEST(StoredNumberText, EdgeTextsMatchTheExactWay) {
  struct Case {
    std::string text;
    int dec;
    bool own;
  };
  const std::vector<Case> cases = {
      {" -0.12750", 5, true},   {"  51.50720", 5, true},  {"-179.99999", 5, true}, {"   0.00000", 5, true},
      {"   0.00001", 5, true},  {"  -0.00001", 5, true},  {"  -0.00000", 5, false}, {"  -0.0000 ", 5, false},
      {"    .12345", 5, false}, {"  00.12345", 5, false}, {"  51.5072 ", 5, false}, {"51.50720  ", 5, false},
      {"   51.5072", 5, false}, {"**********", 5, false}, {"          ", 5, false}, {"  +1.00000", 5, false},
      {"  1.000000", 5, false}, {"  -1-00000", 5, false}, {" - 1.00000", 5, false}, {"  1,00000 ", 5, false},
      {"     12", 0, true},     {"      0", 0, true},     {"     -7", 0, true},     {"     -0", 0, false},
      {"    012", 0, false},    {"12     ", 0, false},    {"   12.0", 0, false},    {"      .", 0, false},
      {"*******", 0, false},    {"       ", 0, false},    {"-999999", 0, true},    {"9999999", 0, true},
      {"0", 0, true},           {"9", 0, true},           {"-", 0, false},         {" ", 0, false},
      {"1.5", 1, true},         {"-.5", 1, false},        {"0.5", 1, true},        {"1.", 0, false},
      {"9999999999999999", 0, true}, {"-999999999999999", 0, true}, {"99999999999999999", 0, false},
      {"0.12345678901234", 14, true}, {"9.99999999999999", 14, true}, {"-.9999999999999", 13, false},
      {"       1.50", 3, false},  {"      12.5", 1, true},  {"   \t12.50", 2, false},  {"\t  12.50", 2, false},
  };
  for (const Case& c : cases) EXPECT_EQ(check(c.text, c.dec), c.own) << "[" << c.text << "] dec " << c.dec;
}

// Every magnitude and sign, the halves and near-halves of the last decimal,
// values that overflow into asterisks, in the shapes fields take.
TEST(StoredNumberText, StoredTextsOfEveryShapeMatchTheExactWay) {
  struct Shape {
    int len, dec;
  };
  const Shape shapes[] = {{10, 5}, {6, 0},  {10, 0}, {1, 0},  {2, 0},  {3, 1},   {4, 2},
                          {16, 0}, {16, 6}, {12, 2}, {16, 14}, {5, 3}, {20, 5}, {8, 1}};
  std::mt19937_64 random(20261220);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  std::uniform_int_distribution<int> exponent(-17, 17);
  int own = 0, stars = 0;
  for (const Shape& s : shapes) {
    std::vector<double> values = {0.0, -0.0, 1.0, -1.0, 0.5, -0.5};
    const double step = std::pow(10.0, -s.dec);
    for (int k = 0; k < 4000; ++k) {
      const double magnitude = unit(random) * std::pow(10.0, exponent(random));
      const double v = (k % 2 ? -1 : 1) * magnitude;
      values.push_back(v);
      // The half of the last decimal, a hair either side of it.
      const double half = (std::floor(v / step) + 0.5) * step;
      values.push_back(half);
      values.push_back(std::nextafter(half, 1e300));
      values.push_back(std::nextafter(half, -1e300));
      values.push_back(std::round(v));
    }
    for (const double v : values) {
      const Numeric n = s.dec > 0 ? decimal(v, s.dec) : whole(static_cast<std::int64_t>(std::round(
                                                          std::fmax(std::fmin(v, 9e17), -9e17))));
      const std::optional<std::string> stored = field_text(n, s.len, s.dec);
      const std::string text = stored ? *stored : std::string(static_cast<std::size_t>(s.len), '*');
      if (!stored) ++stars;
      const bool is_own = check(text, s.dec);
      if (is_own) ++own;
      // A stored text is its own form unless it is a negative zero or too wide.
      const bool negative_zero = text.find('-') != std::string::npos && text.find_first_of("123456789") == std::string::npos;
      if (stored && !negative_zero && s.len <= 16 && !(s.dec > 0 && s.len < s.dec + 2)) {
        EXPECT_TRUE(is_own) << "[" << text << "]";
      }
      // The same value written otherwise goes the exact way and gives the same bytes.
      if (stored) {
        std::string left(ltrim(text));
        left.resize(text.size(), ' ');
        check(left, s.dec);
        std::string zeros = text;
        for (char& c : zeros)
          if (c == ' ') c = '0';
        check(zeros, s.dec);
      }
    }
  }
  EXPECT_GT(own, 40000);
  EXPECT_GT(stars, 1000);
}

TEST(StoredNumberText, SmallSizeTextsAreTheLaidOutOnes) {
  for (int len : {1, 4, 6, 10}) {
    const FieldRef f = field(len, 0);
    for (std::int64_t v = 0; v < 5000; ++v) {
      const std::optional<std::string> text = field_text(whole(v), len, 0);
      if (!text) continue;
      const std::string bytes = record_of(*text);
      const Record r(bytes);
      const std::string* small = small_size_text(r, f);
      if (v < 4096) {
        ASSERT_NE(small, nullptr) << v;
        EXPECT_EQ(*small, size_text(r.number(f))) << v;
      } else {
        EXPECT_EQ(small, nullptr) << v;
      }
    }
  }
  // Texts not of their own form, and negatives, are laid out the exact way.
  for (const std::string text : {"   -1", "  012", "     ", "*****", "12   ", "  1.0"}) {
    const std::string bytes = record_of(text);
    EXPECT_EQ(small_size_text(Record(bytes), field(5, 0)), nullptr) << text;
  }
}

}  // namespace
}  // namespace kestrin
