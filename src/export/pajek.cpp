/*
 * Writes the town network as Pajek text in two passes over the towns: the first finds their
 * bounding box, the second places each in the unit square, before the links follow as pairs of
 * vertex numbers.
 */
#include <algorithm>
#include <string>

#include "base/numeric.h"
#include "export/graph_files.h"
#include "export/number_text.h"

namespace kestrin::exports {

namespace {

constexpr double kMargin = 0.05;

// A coordinate of Pajek's square, 4 decimals.
std::string unit_text(double v) {
  return alltrim(str(decimal(v, 4), 6, 4));
}

// The name between Pajek's quotes, which know no escapes.
std::string quoted(const std::string& name) {
  std::string out = "\"";
  for (char c : name) out.push_back(c == '"' ? '\'' : c == '\\' ? '/' : c);
  return out + "\"";
}

}  // namespace

std::string pajek_file(const TownNetwork& network) {
  double west = 0, east = 0, south = 0, north = 0;
  // The first town seeds the box, so the initial zeros are not taken for a coordinate.
  for (std::size_t i = 0; i < network.towns.size(); ++i) {
    const Town& t = network.towns[i];
    west = i == 0 ? t.lon : std::min(west, t.lon);
    east = i == 0 ? t.lon : std::max(east, t.lon);
    south = i == 0 ? t.lat : std::min(south, t.lat);
    north = i == 0 ? t.lat : std::max(north, t.lat);
  }
  // One scale for both axes, the towns' box centred in the square.
  const double span = std::max(east - west, north - south);
  // For a box 10 wide and 4 high the scale is 0.9 / 10 = 0.09; x runs from 0.05 to 0.95, y from
  // 0.05 + 6 * 0.09 / 2 = 0.32 to 0.68. The test keeps a zero span from being divided by.
  const double scale = span > 0 ? (1 - 2 * kMargin) / span : 0;
  const double x0 = kMargin + (span - (east - west)) * scale / 2;
  const double y0 = kMargin + (span - (north - south)) * scale / 2;

  std::string out = "*Vertices " + whole_text(network.towns.size()) + "\r\n";
  for (std::size_t i = 0; i < network.towns.size(); ++i) {
    const Town& t = network.towns[i];
    const double x = span > 0 ? x0 + (t.lon - west) * scale : 0.5;
    const double y = span > 0 ? y0 + (north - t.lat) * scale : 0.5;
    out +=
        whole_text(i + 1) + " " + quoted(t.name) + " " + unit_text(x) + " " + unit_text(y) + " ellipse\r\n";
  }
  out += "*Edges\r\n";
  // Links hold positions from 0, while the vertices above are numbered from 1.
  for (const Link& l : network.links)
    out += whole_text(l.from + 1) + " " + whole_text(l.to + 1) + " " + l.weight + "\r\n";
  return out;
}

}  // namespace kestrin::exports
