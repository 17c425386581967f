// The check that the number texts fit their fields: NR of ti.dbf and
// temp2.dbf must be character fields of at least 1 + the digits of ti.dbf's
// record count, VARNAME of words.dbf one of at least 1 + the digits of its
// own record count (an empty table asks for one character).
//
// Opens ti.dbf, temp2.dbf and words.dbf in areas 1 to 3 and closes them all
// again; changes nothing. A missing field is reported by the table layer
// ("Variable does not exist"); a field of another type or too narrow by
//   "Error KESTRIN/2  Field NR not character: ti.dbf"   Quit
//   "Error KESTRIN/1  Field NR too narrow: ti.dbf"      Quit
#pragma once

#include <cstdint>

#include "run/context.h"

namespace kestrin {

// "n" + 1234 needs 5 characters; an empty table needs 1.
int number_text_width(std::uint32_t reccount);

void check_number_widths(Run& run);

}  // namespace kestrin
