#include "stats/size_filter.h"

#include <algorithm>
#include <string_view>

#include "base/parallel.h"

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
  std::vector<std::uint32_t> visible;
  const std::uint32_t n = locations.reccount();
  const std::string_view all = locations.file().records_in_place();
  if (all.empty()) {
    for (std::uint32_t r = 1; r <= n; ++r)
      if (keep(locations.record(r))) visible.push_back(r);
    return visible;
  }
  // Mapped: pieces tested side by side, joined in record order.
  constexpr std::uint32_t kPiece = 8192;
  const auto length = static_cast<std::size_t>(locations.file().record_length());
  std::vector<std::vector<std::uint32_t>> kept((n + kPiece - 1) / kPiece);
  parallel_for(kept.size(), 1, [&](std::size_t from, std::size_t to) {
    for (std::size_t p = from; p < to; ++p) {
      const std::uint32_t first = static_cast<std::uint32_t>(p) * kPiece + 1;
      const std::uint32_t last = std::min(n, first + (kPiece - 1));
      for (std::uint32_t r = first; r <= last; ++r)
        if (keep(Record(all.substr((r - std::size_t{1}) * length, length)))) kept[p].push_back(r);
    }
  });
  locations.require_intact(nullptr);
  std::size_t total = 0;
  for (const auto& piece : kept) total += piece.size();
  visible.reserve(total);
  for (const auto& piece : kept) visible.insert(visible.end(), piece.begin(), piece.end());
  return visible;
}

void leave_at_end(Table& locations, const std::vector<std::uint32_t>& visible) {
  if (visible.empty())
    locations.go_top();  // finds none: the end position, bof() true
  else
    locations.go_end();
}

}  // namespace kestrin
