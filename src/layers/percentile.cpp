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
  WorkAreas& areas = run.areas;
  set_size_filter(run);
  areas.go_top();
  std::uint64_t towns = 0;
  write_layer_file(run, output, [&] {
    while (!areas.eof()) {
      const Waypoint w = current_waypoint(areas);
      const PercentileClass cls = percentile_class(areas.num(rank_field));
      std::string desc = "N = " + count_text(w.patcount) + ";";
      append_trimmed_semicolon_name(desc, w.word);
      desc += cls.label;
      run.out.line(waypoint_line(w, desc, cls.colour));
      ++towns;
      areas.skip();
    }
  });
  run.summary.layers.emplace_back(output, towns);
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
