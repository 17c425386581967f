// The short routes of the number texts, for the values and texts the tables
// meet. A decimal layout is made from the first 17 significant digits of the
// double (all the layout rule reads), got by one 128-bit product; a whole
// number is written digit pair by digit pair. A plain number text (blanks,
// sign, up to 18 digits with at most one point) is read with one correctly
// rounded division, as the exact reading rounds.
//
// Each route answers only where it gives the bytes / the Numeric of the
// exact routes (numeric_exact.h) and says so otherwise; it then has written
// nothing. The layouts write exactly `size` positions, only when they fit.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "base/numeric.h"

namespace kestrin {

enum class FastLayout { Fits, DoesNotFit, Unsure };

// The whole number v in `size` (>= 1) positions with d (>= 0) decimals into
// out[0..size); false when it does not fit. Always answers.
bool layout_whole_to(std::int64_t v, int size, int d, char* out);

// The double v in `size` (>= 1) positions with d (>= 0) decimals into
// out[0..size). Unsure for more than 19 decimals, for magnitudes of 2^64
// and beyond, and for some below 1e-5 whose rounding digit is a 4.
FastLayout layout_decimal_to(double v, int size, int d, char* out);

// VAL(s), or std::nullopt for texts beyond the short reading.
std::optional<Numeric> val_briefly(std::string_view s);

}  // namespace kestrin
