// Text comparisons with exact comparison off, byte by byte, unsigned, no
// case folding:
//   text_eq(a, b)       a = b   a begins with b (an empty b matches everything)
//   text_exact(a, b)    a == b  same length, same bytes (trailing blanks count)
//   text_gt(a, b)       a > b   first difference over the shorter length decides;
//                               a longer a whose start is b counts as equal
//   text_contains(a, b) a $ b   a occurs in b as a run of consecutive bytes
//                               (an empty a is no run and occurs nowhere)
#pragma once

#include <string_view>

namespace kestrin {

bool text_eq(std::string_view a, std::string_view b);
bool text_exact(std::string_view a, std::string_view b);
bool text_gt(std::string_view a, std::string_view b);
bool text_contains(std::string_view a, std::string_view b);

}  // namespace kestrin
