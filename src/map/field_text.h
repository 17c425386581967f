// Checks of the layer files' field texts, before they go into the page.
//
// number_text: a decimal number as the layer files write it: an optional
//   "-", one or more digits, optionally "." and one or more digits; blanks
//   around it are allowed. Gives the number as JSON reads it (blanks and
//   redundant leading zeros dropped: " 007.50" gives "7.50"), or nothing when
//   the text is not such a number. The page gets the digits as written, so
//   nothing is rounded on the way.
// degrees: the value of a number text (for the range checks of latitude and
//   longitude).
// colour_text: a colour of the color column: a CSS colour name (letters
//   only, as "DarkGreen" or "red") or "#" and 3, 4, 6 or 8 hex digits; blanks
//   around it are allowed. Gives the trimmed text, or nothing.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kestrin::map {

std::optional<std::string> number_text(std::string_view field);
double degrees(const std::string& number);
std::optional<std::string> colour_text(std::string_view field);

// The field without the blanks and tabs around it.
std::string_view trimmed(std::string_view field);

}  // namespace kestrin::map
