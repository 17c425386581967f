// One layer file as GeoJSON (RFC 7946): a FeatureCollection, one feature a
// line, positions [longitude, latitude] in WGS 84, UTF-8 without a byte
// order mark.
//
// A town (W line) is a Point with the properties
//   name, desc   its texts, as UTF-8 by the text rule (text/text_encoding.h)
//   color        its colour, or null
//   class        the label of its colour in the layer's legend ("top-25%";
//                for the z-test layers the legend's sentence), or null
//   size         the n column, ln(patents + 1), or null
//   patents      the count its description gives (description.h), or null
//   observed, expected, significance
//                in the z-test layers: the (obs/exp) counts and the number
//                of stars after them
// and a track (two or more T lines) a LineString with
//   name, desc   as for a town
//   width        the width column, ln(weight + 1), or null
//   weight       the count after "weight = " in its description, or null
//   from, to     the two towns' short names, the name's parts before and
//                after its first "---" (null when it has none)
// Numbers are JSON numbers of the file's digits (whole counts as integers).
#pragma once

#include <string>
#include <vector>

#include "map/layer_file.h"
#include "text/text_encoding.h"

namespace kestrin::exports {

std::string layer_geojson(const map::LayerFile& layer, const Encoding& encoding);

// The same in two steps, for layers that share their tracks (the network
// appended to all four): the LineString features of the tracks, one a line
// joined by ",\n", made once; then each layer's file around them.
std::string track_features(const std::vector<map::Track>& tracks, const Encoding& encoding);
std::string layer_geojson(const map::LayerFile& layer, const Encoding& encoding, const std::string& tracks);

}  // namespace kestrin::exports
