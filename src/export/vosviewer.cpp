/*
 * Turns a TownNetwork into VOSviewer's two tab-separated texts, a map of towns and a network of
 * links.
 */
#include <string>

#include "export/graph_files.h"
#include "export/number_text.h"

namespace kestrin::exports {

std::string vosviewer_map(const TownNetwork& network) {
  std::string out = "id\tlabel\tx\ty\tweight<Patents>\tweight<Fractional count>\tweight<Whole count>\n";
  // Longitude is x and latitude y, so north is up.
  for (const Town& t : network.towns)
    out += whole_text(t.number) + "\t" + t.name + "\t" + t.longitude + "\t" + t.latitude + "\t" + t.patents +
           "\t" + t.fractional + "\t" + t.whole + "\n";
  return out;
}

std::string vosviewer_network(const TownNetwork& network) {
  std::string out;
  // Links hold vector positions; the rows need the numbers used as map ids.
  for (const Link& l : network.links)
    out += whole_text(network.towns[l.from].number) + "\t" + whole_text(network.towns[l.to].number) + "\t" +
           l.weight + "\n";
  return out;
}

}  // namespace kestrin::exports
