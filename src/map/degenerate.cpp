/*
 * Decides whether a layer that was read has anything to tell, and words the reason when it has
 * not. The towns' colours are compared with the first town's, and the first difference ends the
 * check with no reason. Otherwise the legend of the file supplies the meaning of the shared
 * colour.
 */
#include "map/degenerate.h"

#include "map/legend.h"

namespace kestrin::map {

namespace {

bool is_z_test(const std::string& file) { return file == "ztest.txt" || file == "iztest.txt"; }

std::string label_of(const std::string& file, const std::string& colour) {
  if (const std::optional<Legend> legend = legend_of(file))
    for (const LegendEntry& e : legend->entries)
      if (e.colour == colour) return " (" + e.label + ")";
  return "";
}

}  // namespace

std::optional<std::string> degenerate_reason(const LayerFile& layer) {
  if (!layer.has_header) return std::nullopt;
  if (layer.waypoints.empty())
    return layer.file + ": no town; no location of geo.txt has the minimum number of patents (docs/inputs.md)";
  // A single town has nothing to be compared with, so it is never called degenerate.
  if (layer.waypoints.size() < 2) return std::nullopt;
  const std::string& colour = layer.waypoints.front().color;
  for (const Waypoint& w : layer.waypoints)
    if (w.color != colour) return std::nullopt;
  std::string reason = layer.file + ": all " + std::to_string(layer.waypoints.size()) + " towns are " +
                       (colour.empty() ? std::string("without a colour") : colour) + label_of(layer.file, colour);
  reason += is_z_test(layer.file) ? "; see CITY and NR in docs/inputs.md"
                                  : "; their counts are all alike (docs/inputs.md: names must agree)";
  return reason;
}

}  // namespace kestrin::map
