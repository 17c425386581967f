/*
 * Runs pairs of texts through the text comparisons and checks their answers. One table of pairs
 * serves begins-with equality, exact equality and greater-than at once, so a row shows where they
 * part: "names" and "name" are equal but not exact, and for "ab" and "abc" none of the three
 * holds. A second table checks the substring search.
 */
#include "tables/text_compare.h"

#include <gtest/gtest.h>

#include <string>

namespace kestrin {
namespace {

struct Pair {
  std::string a, b;
  bool eq, exact, gt;
};

TEST(TextCompare, EqualExactGreater) {
  const Pair cases[] = {
      // a = b: a begins with b
      {"name", "name", true, true, false},
      {"names", "name", true, false, false},
      {"name x", "name", true, false, false},
      {"nam", "name", false, false, false},
      {"Name", "name", false, false, false},  // 'N' < 'n'
      {"abc", "", true, false, false},
      {"", "", true, true, false},
      {"", "a", false, false, false},
      // == counts trailing blanks
      {"name ", "name", true, false, false},
      {"name", "name ", false, false, false},
      // TRIM(STATE) > " "
      {"CA", " ", false, false, true},
      {"", " ", false, false, false},
      {" CA", " ", true, false, false},
      {"!", " ", false, false, true},
      // first difference decides, unsigned bytes; a prefix is never greater
      {"b", "abc", false, false, true},
      {"a", "b", false, false, false},
      {"ab", "abc", false, false, false},
      {"\x80", "z", false, false, true},
      {"z", "\xff", false, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("\"" + c.a + "\" vs \"" + c.b + "\"");
    EXPECT_EQ(text_eq(c.a, c.b), c.eq);
    EXPECT_EQ(text_exact(c.a, c.b), c.exact);
    // Bytes count from 0 to 255 here: "\x80" is 128 and above 'z' at 122, where a signed char
    // would be negative.
    EXPECT_EQ(text_gt(c.a, c.b), c.gt);
  }
}

TEST(TextCompare, Contains) {
  const struct {
    std::string a, b;
    bool want;
  } cases[] = {
      {"ame", "name", true}, {"name", "name", true},  {"Ame", "name", false},
      {"name", "na", false}, {"e x", "name x", true}, {"", "name", false},
  };
  for (const auto& c : cases) EXPECT_EQ(text_contains(c.a, c.b), c.want) << c.a << " $ " << c.b;
}

}  // namespace
}  // namespace kestrin
