// The percentile layers: patents.txt coloured by PERCENTILE, ipatents.txt by
// IPERC, both from the location table open and current in work area 1.
//
// Each file: the filter PATCOUNT >= VSIZE is set and the table goes to its
// top; the visible locations are written in record order, one waypoint line
// each, with the description
//   "N = " + count text of PATCOUNT + ";" + WORD (commas made ";", trailing
//   blanks removed, leading blanks kept) + the class label
// and the colour of the rank's class (the first that holds):
//   R >= 99 red " top-1%", >= 95 fuchsia " top-5%", >= 90 pink " top-10%",
//   >= 75 orange " top-25%", >= 50 cyan " top-50%", else blue " bottom-50%".
//
// On exit: the location table is current with the filter set, at its end
// position; other areas untouched; spooling off; temp.txt holds the spool of
// ipatents.txt.
#pragma once

#include <cstdint>
#include <string>

#include "base/numeric.h"
#include "run/context.h"

namespace kestrin {

struct PercentileClass {
  const char* colour;
  const char* label;  // begins with a blank
};

// The class of a stored rank value.
PercentileClass percentile_class(const Numeric& rank);
// The same class of a rank read from its own form with `decimals` (0 to 9)
// decimals, given in units of its last decimal (see
// layers/stored_number_text.h): 98999 with 3 decimals is below 99.
PercentileClass percentile_class_units(std::int64_t units, int decimals);

void percentile_layers(Run& run);

}  // namespace kestrin
