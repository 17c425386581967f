#include "layers/percentile.h"

#include "layers/waypoint.h"
#include "run/stages.h"
#include "stats/size_filter.h"

namespace kestrin {

namespace {

// Fixed bounds: they do not follow the percentile level.
struct Bound {
  int at_least;
  PercentileClass cls;
};
constexpr Bound kBounds[] = {
    {99, {"red", " top-1%"}},   {95, {"fuchsia", " top-5%"}}, {90, {"pink", " top-10%"}},
    {75, {"orange", " top-25%"}}, {50, {"cyan", " top-50%"}},
};
constexpr PercentileClass kBottom{"blue", " bottom-50%"};

void write_percentile_file(Run& run, const char* rank_field, const char* output) {
  set_size_filter(run);
  Table& locations = run.areas.in_use("DBGOTOP");
  const std::vector<std::uint32_t> visible = visible_locations(run, locations);
  write_layer_file(run, output, [&] {
    if (visible.empty()) return;
    const WaypointFields f(locations);
    const FieldRef rank = locations.number_ref(rank_field, "FIELDGET");
    emit_record_lines(run, locations, visible, [&](const Record& here, std::string& line) {
      const PercentileClass cls = percentile_class(here.number(rank));
      std::string desc = "N = ";
      append_count_text(desc, here, f.patcount);
      desc += ';';
      append_trimmed_semicolon_name(desc, here.text(f.word));
      desc += cls.label;
      append_waypoint_line(line, here, f, desc, cls.colour);
      return true;
    });
  });
  leave_at_end(locations, visible);
  run.summary.layers.emplace_back(output, visible.size());
}

}  // namespace

PercentileClass percentile_class(const Numeric& rank) {
  for (const Bound& b : kBounds)
    if (rank >= whole(b.at_least)) return b.cls;
  return kBottom;
}

void percentile_layers(Run& run) {
  write_percentile_file(run, "PERCENTILE", "patents.txt");
  write_percentile_file(run, "IPERC", "ipatents.txt");
}

}  // namespace kestrin
