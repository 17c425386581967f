#include "layers/percentile.h"

#include <optional>

#include "layers/stored_number_text.h"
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

// The most decimals percentile_class_units takes: a bound times ten to
// the decimals stays far inside 64 bits, and own-form texts of up to 16
// positions hold no more than that many units.
constexpr int kMostUnitDecimals = 9;

void write_percentile_file(Run& run, const char* rank_field, const char* output) {
  set_size_filter(run);
  Table& locations = run.areas.in_use("DBGOTOP");
  const std::vector<std::uint32_t> visible = visible_locations(run, locations);
  write_layer_file(run, output, [&] {
    if (visible.empty()) return;
    const WaypointFields f(locations);
    const FieldRef rank = locations.number_ref(rank_field, "FIELDGET");
    emit_record_lines(run, locations, visible, [&](const Record& here, std::string& line) {
      // The class from the rank's own text where it is its own form:
      // no value read back.
      const std::optional<std::int64_t> units =
          rank.decimals >= 0 && rank.decimals <= kMostUnitDecimals ? own_form_units(here.text(rank), rank.decimals)
                                                                   : std::nullopt;
      const PercentileClass cls =
          units ? percentile_class_units(*units, rank.decimals) : percentile_class(here.number(rank));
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

PercentileClass percentile_class_units(std::int64_t units, int decimals) {
  std::int64_t scale = 1;
  for (int i = 0; i < decimals; ++i) scale *= 10;
  for (const Bound& b : kBounds)
    if (units >= b.at_least * scale) return b.cls;
  return kBottom;
}

void percentile_layers(Run& run) {
  write_percentile_file(run, "PERCENTILE", "patents.txt");
  write_percentile_file(run, "IPERC", "ipatents.txt");
}

}  // namespace kestrin
