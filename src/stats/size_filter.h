// The size filter of the location table: a location takes part in the ranks
// and the layers when PATCOUNT >= VSIZE. Set on the table open in work area
// 1 (the location table), with the text "patcount >= vsize"; the position is
// not changed (callers go to the top right after).
//
// SizeTest makes the same decision from a record's bytes, for the stages
// that read the location table in bulk: PATCOUNT resolved once (its report
// when missing), a PATCOUNT that holds no number passing nothing.
#pragma once

#include <cstdint>
#include <vector>

#include "run/context.h"
#include "tables/record.h"

namespace kestrin {

void set_size_filter(Run& run);

class SizeTest {
 public:
  SizeTest(const Run& run, Table& locations)
      : patcount_(locations.field_ref("PATCOUNT", "FIELDGET")), vsize_(run.vsize) {}
  bool operator()(const Record& r) const { return patcount_.numeric() && r.number(patcount_) >= vsize_; }

 private:
  FieldRef patcount_;
  Numeric vsize_;
};

// The records the size test passes, in record order.
std::vector<std::uint32_t> visible_locations(const Run& run, Table& locations);
// The location table left at its end position, as a walk over the visible
// locations leaves it (bof() too when there were none).
void leave_at_end(Table& locations, const std::vector<std::uint32_t>& visible);

}  // namespace kestrin
