// The size filter of the location table: a location takes part in the ranks
// and the layers when PATCOUNT >= VSIZE. Set on the table open in work area
// 1 (the location table), with the text "patcount >= vsize"; the position is
// not changed (callers go to the top right after).
#pragma once

#include "run/context.h"

namespace kestrin {

void set_size_filter(Run& run);

}  // namespace kestrin
