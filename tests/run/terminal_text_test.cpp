// What a terminal is shown of bytes from the data: every control byte as a
// visible escape, every other byte as it is.
#include "run/terminal_text.h"

#include <gtest/gtest.h>

#include <string>

namespace kestrin {
namespace {

TEST(ShownOnTerminal, ControlBytesBecomeVisibleEscapesAndTheRestStays) {
  const struct {
    std::string in, shown;
  } cases[] = {
      {"Paris, FR", "Paris, FR"},
      {"a\x1b]0;title\x07z", "a^[]0;title^Gz"},
      {std::string("nul\0tab\tdel\x7f", 12), "nul^@tab^Idel^?"},
      {"\x1b[2J\x1b[31m", "^[[2J^[[31m"},
      {"line\r\nends\n", "line\r\nends\n"},
      {"\x1f\x01", "^_^A"},
      {"\xc5\x81\xc3\xb3" "d\xc5\xba", "\xc5\x81\xc3\xb3" "d\xc5\xba"},  // Łódź in UTF-8, continuation bytes 0x81, 0xBA
      {"\xe2\x80\x94 \xf0\x9f\x97\xba", "\xe2\x80\x94 \xf0\x9f\x97\xba"},  // three and four bytes
      {"\xc2\x9b" "2J", "M-^[2J"},                                         // U+009B, CSI
      {"\xc2\x85", "M-^E"},                                                // U+0085, NEL
      {"\xc2\xa0", "\xc2\xa0"},                                            // U+00A0 is no control
      {"\x9b" "2J", "M-^[2J"},                                             // CSI as a byte of its own
      {"caf\xe9", "caf\xe9"},                                              // Latin-1, no control
      {"\xc5", "\xc5"},                                                    // cut short at the end
      {"\xe2\x80", "\xe2" "M-^@"},  // a sequence cut short: its lead stays, the lone 0x80 is a C1 byte
  };
  for (const auto& c : cases) EXPECT_EQ(shown_on_terminal(c.in), c.shown) << c.shown;
}

}  // namespace
}  // namespace kestrin
