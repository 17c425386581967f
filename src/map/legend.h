// What the four layer files show, as the page's layer list and legends say
// it: a title per file, the colour classes with their labels (in the order
// the layers test them), and notes on sizes, stars and lines.
//
// patents.txt, ipatents.txt: the percentile classes, red "top-1%" to blue
//   "bottom-50%" (fixed bounds, whatever the percentile level).
// ztest.txt, iztest.txt: the z-test classes, DarkGreen to Grey, and the
//   significance stars after the (obs/exp) counts.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kestrin::map {

struct LegendEntry {
  std::string colour;  // as the color column writes it
  std::string label;
};

struct Legend {
  std::string title;  // what the layer shows
  std::vector<LegendEntry> entries;
  std::vector<std::string> notes;
};

// The layer files kestrin writes, in the order the page lists them.
const std::vector<std::string>& layer_file_names();

// The legend of one of those files; nothing for any other name.
std::optional<Legend> legend_of(std::string_view file);

}  // namespace kestrin::map
