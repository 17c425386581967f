/*
 * Holds the fixed wording of the map legends and picks one by layer file name. Two builders serve
 * two files each, which differ in their title alone. The names in layer_file_names and the
 * comparisons in legend_of must be changed together, because a listed file without a branch there
 * gets no legend.
 */
#include "map/legend.h"

namespace kestrin::map {

namespace {

// With the + 1 a town of one patent gets ln 2, about 0.69, where plain ln would give 0.
const char kCircleNote[] = "Circle size: ln(patents + 1) of the town.";
const char kLineNote[] = "Lines join towns that share patents; width: ln(shared patents + 1).";

// The top classes nest, so the order of the entries matters: a town at the top 3% also lies within
// the top 10%, but fuchsia comes first.
Legend percentile(std::string title) {
  return Legend{std::move(title),
                {{"red", "top-1%"},
                 {"fuchsia", "top-5%"},
                 {"pink", "top-10%"},
                 {"orange", "top-25%"},
                 {"cyan", "top-50%"},
                 {"blue", "bottom-50%"}},
                {kCircleNote, kLineNote}};
}

// E < 5 decides before the size of z does: z = 2.1 with E = 4 is LimeGreen, with E = 6 DarkGreen.
Legend z_test(std::string title) {
  return Legend{std::move(title),
                {{"DarkGreen", "more top-cited patents than expected, significant (z > 1.96, E \u2265 5)"},
                 {"LimeGreen", "more than expected, not tested (E < 5)"},
                 {"LightGreen", "more than expected, not significant (0 < z \u2264 1.96, E \u2265 5)"},
                 {"DarkRed", "fewer than expected, significant (z < \u22121.96, E \u2265 5)"},
                 {"OrangeRed", "fewer than expected, not tested (E < 5)"},
                 {"Orange", "fewer than expected, not significant (\u22121.96 \u2264 z < 0, E \u2265 5)"},
                 {"Grey", "as expected (z = 0)"}},
                {"Stars after (obs/exp): * |z| > 1.96, ** |z| > 2.576, *** |z| > 3.29 (E \u2265 5 only).",
                 "obs/exp: the town's observed and expected numbers of top-cited patents.", kCircleNote,
                 kLineNote}};
}

}  // namespace

// This order is also the order in which read_layer_folder reads the files and the page lists them.
const std::vector<std::string>& layer_file_names() {
  static const std::vector<std::string> names{"patents.txt", "ipatents.txt", "ztest.txt", "iztest.txt"};
  return names;
}

std::optional<Legend> legend_of(std::string_view file) {
  if (file == "patents.txt") return percentile("Percentile rank of the fractional patent count");
  if (file == "ipatents.txt") return percentile("Percentile rank of the whole patent count");
  if (file == "ztest.txt") return z_test("Share of top-cited patents, z-test on the fractional counts");
  if (file == "iztest.txt") return z_test("Share of top-cited patents, z-test on the whole counts");
  return std::nullopt;
}

}  // namespace kestrin::map
