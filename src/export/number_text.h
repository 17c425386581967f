// The text of a table's number in the exported files: its default text form
// without blanks ("48.85661", "0.83333", "12"), which JSON, XML's double and
// the text formats all read as the same value; a value that has no such form
// (too large for it) in the shortest text that reads back as it ("1e+25").
//
// whole_text: the digits of a count (7 gives 7).
#pragma once

#include <cstddef>
#include <string>

#include "base/numeric.h"

namespace kestrin::exports {

std::string number_text(const Numeric& x);
std::string whole_text(std::size_t n);

}  // namespace kestrin::exports
