#include "stats/size_filter.h"

#include "stats/record_scan.h"

namespace kestrin {

void set_size_filter(Run& run) {
  Table* locations = run.areas.table(1);
  const int patcount = locations != nullptr ? locations->field_index("PATCOUNT") : -1;
  if (patcount < 0 || !locations->is_numeric(patcount)) {
    // Asked by name, so that what is missing is reported where it is met.
    run.areas.set_filter(
        [&run] {
          const Value v = run.areas.get('a', "PATCOUNT");
          return v.is_number() && v.number() >= run.vsize;
        },
        "patcount >= vsize");
    return;
  }
  const SizeTest keep(run, *locations);
  run.areas.set_filter([keep, locations] { return keep(locations->current()); }, "patcount >= vsize");
}

std::vector<std::uint32_t> visible_locations(const Run& run, Table& locations) {
  const SizeTest keep(run, locations);
  return records_where(locations, [&keep](const Record& r) { return keep(r); });
}

void leave_at_end(Table& locations, const std::vector<std::uint32_t>& visible) {
  if (visible.empty())
    locations.go_top();  // finds none: the end position, bof() true
  else
    locations.go_end();
}

}  // namespace kestrin
