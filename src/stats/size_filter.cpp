#include "stats/size_filter.h"

namespace kestrin {

void set_size_filter(Run& run) {
  run.areas.set_filter(
      [&run] {
        // Evaluated on the record being visited in the location table.
        const Value v = run.areas.get('a', "PATCOUNT");
        return v.is_number() && v.number() >= run.vsize;
      },
      "patcount >= vsize");
}

}  // namespace kestrin
