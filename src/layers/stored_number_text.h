// The text forms a layer line shows of a stored number field, made from the
// field's own bytes where they already are that form.
//
// A field text is "its own form" when it is exactly what the table layer
// stores for the value it reads as: right-aligned in the field's width,
// an optional "-" then digits with no leading zero (a lone 0 before the
// point), the point and exactly the field's decimals when it has any, not a
// negative zero, at most 16 positions. STR of the value read from such a
// text shows the same bytes, so its trimmed form is the text with its
// leading blanks dropped. Any other text (blanks, asterisks, leading zeros,
// left-aligned or outside texts) goes the exact way: read_field, then str.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/numeric.h"
#include "tables/record.h"

namespace kestrin {

// Whether `text` is its own form for a field of its length and `decimals`.
bool is_own_form(std::string_view text, int decimals);

// LTRIM(TRIM(STR(value of the field))), appended to out.
void append_trimmed_str(std::string& out, const Record& r, const FieldRef& f);
// LTRIM(STR(value of the field)), appended to out.
void append_ltrimmed_str(std::string& out, const Record& r, const FieldRef& f);

// The value of a whole field (no decimals) read from its own form, or
// std::nullopt when the text is not its own form.
std::optional<std::int64_t> own_form_whole(std::string_view text, int decimals);
// The value of a field read from its own form, in units of its last
// decimal (" -12.345" with 3 decimals gives -12345), or std::nullopt when
// the text is not its own form.
std::optional<std::int64_t> own_form_units(std::string_view text, int decimals);

}  // namespace kestrin
