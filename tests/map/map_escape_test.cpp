// The escapes every outside text goes through on its way into the page.
#include "map/escape.h"

#include <gtest/gtest.h>

namespace kestrin::map {
namespace {

TEST(MapEscape, HtmlText) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"Lakeside; US", "Lakeside; US"},
      {"<script>alert(1)</script>", "&lt;script&gt;alert(1)&lt;/script&gt;"},
      {"A & B \"q\" 'a'", "A &amp; B &quot;q&quot; &#39;a&#39;"},
      {"Z\xc3\xbcrich", "Z\xc3\xbcrich"},                  // valid UTF-8 stays
      {"Z\xfcrich", "Z\xc3\xbcrich"},                      // a Windows-1252 byte is read as such
      {std::string("a\0b\x01\x7f" "c\td", 8), "a b  c\td"},  // controls other than tab become blanks
      {"\xe2\x82!", "\xc3\xa2\xe2\x80\x9a!"},  // a cut sequence: the text is Windows-1252, 0x82 a comma quote
      {"\xc2\x85", " "},                          // a C1 control in UTF-8 becomes a blank
  };
  for (const Case& c : cases) EXPECT_EQ(html_text(c.in), c.out) << c.in;
}

TEST(MapEscape, JsonStringIsPlainAsciiWithNothingThatEndsAScript) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"", "\"\""},
      {"Paris; FR", "\"Paris; FR\""},
      {"</script><script>x()</script>", "\"\\u003c/script\\u003e\\u003cscript\\u003ex()\\u003c/script\\u003e\""},
      {"a\"b\\c", "\"a\\\"b\\\\c\""},
      {"&'", "\"\\u0026\\u0027\""},
      {std::string("\0\n\r\x1f\x7f", 5), "\"\\u0000\\u000a\\u000d\\u001f\\u007f\""},
      {"Z\xc3\xbcrich", "\"Z\\u00fcrich\""},
      {"Z\xfcrich", "\"Z\\u00fcrich\""},
      {"\xe2\x80\xa8", "\"\\u2028\""},           // a line separator, which ends a JavaScript line
      {"\xf0\x9f\x97\xba", "\"\\ud83d\\uddfa\""},  // beyond 16 bits: a surrogate pair
      {"\xed\xa0\x80", "\"\\u00ed\\u00a0\\u20ac\""},  // an encoded surrogate is no UTF-8
      {"\xc0\xaf", "\"\\u00c0\\u00af\""},            // nor is an overlong form
  };
  for (const Case& c : cases) EXPECT_EQ(json_string(c.in), c.out) << c.in;
}

TEST(MapEscape, JsonStringOfEveryByteIsPrintableAscii) {
  std::string all;
  for (int b = 0; b < 256; ++b) all.push_back(static_cast<char>(b));
  const std::string json = json_string(all + all);
  for (char c : json.substr(1, json.size() - 2)) {
    ASSERT_GE(c, 0x20);
    ASSERT_LT(c, 0x7f);
    ASSERT_NE(c, '<');
    ASSERT_NE(c, '>');
  }
}

TEST(MapEscape, InlineScriptBreaksOnlyClosingTags) {
  EXPECT_EQ(inline_script("var a = '</script>'; b = \"</STYLE\"; c = 1 </x/;"),
            "var a = '<\\/script>'; b = \"<\\/STYLE\"; c = 1 </x/;");
  EXPECT_EQ(inline_script("</scrip"), "</scrip");
  EXPECT_EQ(inline_script("no tags at all"), "no tags at all");
}

}  // namespace
}  // namespace kestrin::map
