// A layer that shows nothing: one without a town, or one whose towns (two
// or more) all fall into the same colour class, so that the map tells none
// of them apart (every town DarkRed on a z-test layer whose links found no
// patent, every town blue when no count was found). kestrin-map puts a
// banner with the reason at the top of the page, tells it on standard error
// and ends with status 2; the page is written all the same.
#pragma once

#include <optional>
#include <string>

#include "map/layer_file.h"

namespace kestrin::map {

// "ztest.txt: all 245 towns are DarkRed (...)", or nothing for a layer
// that tells its towns apart (or that has no header, reported already).
std::optional<std::string> degenerate_reason(const LayerFile& layer);

}  // namespace kestrin::map
