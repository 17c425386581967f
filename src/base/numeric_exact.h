// The exact decimal layout and the general reading of number texts: the slow
// routes that hold for every value. numeric.cpp takes them only when the
// short routes of numeric_fast.h do not answer (huge or tiny magnitudes, many
// decimals, long digit strings); the tests hold the short routes to these.
//
// exact_layout(x, size, decimals) has the contract of layout(); exact_val(s)
// that of val(). Both build their results from the full digit expansion.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/numeric.h"

namespace kestrin {

std::optional<std::string> exact_layout(const Numeric& x, int size, int decimals);
Numeric exact_val(std::string_view s);

}  // namespace kestrin
