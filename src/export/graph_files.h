// The town network (town_network.h) in the files of the network programs.
// Every file is UTF-8 without a byte order mark; nodes are the towns in
// their order, edges the links in theirs.
//
// gexf_file: GEXF 1.2 (http://www.gexf.net/1.2draft), which Gephi opens and
//   networkx reads, an undirected static graph. Node id "v<number>" (the
//   town's variable name), label its name; attributes latitude, longitude
//   (double), patents, whole_count (long, or double when the field has
//   decimals) and fractional_count (double); a viz:position of x =
//   longitude, y = latitude, so that Gephi opens on a map-like layout. Edge
//   id "e<n>" from 1, source, target and weight.
// graphml_file: GraphML, keys label (string), latitude, longitude,
//   patents, fractional_count, whole_count for nodes and weight (double) for
//   edges, the same ids; an undirected graph.
// pajek_file: a Pajek .net file, CR LF line ends: "*Vertices N", then
//   `i "name" x y ellipse` with i from 1 in town order and x, y in [0, 1]
//   (4 decimals): the towns' longitudes and latitudes scaled alike into the
//   square 0.05 to 0.95, north at the top (y grows downwards, as Pajek draws),
//   0.5 for a single place; then "*Edges" and `i j weight`. Pajek has no
//   escapes: a '"' in a name becomes "'" and a '\' becomes '/'.
// vosviewer_map, vosviewer_network: VOSviewer's tab-separated files, LF line
//   ends. Map: the header
//   "id label x y weight<Patents> weight<Fractional count> weight<Whole count>"
//   then one line per town: its number, name, longitude and latitude in
//   degrees, and its counts. Network: "id id strength" per link, no header.
#pragma once

#include <string>

#include "export/town_network.h"

namespace kestrin::exports {

std::string gexf_file(const TownNetwork& network);
std::string graphml_file(const TownNetwork& network);
std::string pajek_file(const TownNetwork& network);
std::string vosviewer_map(const TownNetwork& network);
std::string vosviewer_network(const TownNetwork& network);

}  // namespace kestrin::exports
