// The counts that the descriptions of a layer file hold, as kestrin writes
// them, for the properties of the exported features:
//   percentile layers: "N = 12;Lakeside; US top-50%"
//   z-test layers:     "N of patents = 12; top-25% (obs/exp)=(7.0/2.5)**"
//   network lines:     "weight = 4"
// patents is the count after "N = " or "N of patents = " (up to the ";"),
// observed and expected the two numbers in "(obs/exp)=(O/E)", stars the
// number of "*" that close it (the significance level, 0 to 3), weight the
// number after "weight = ". Numbers are number texts (map/field_text.h); a
// part that is not there, or not a number (a count too wide for its field
// shows as asterisks), is nothing.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kestrin::exports {

struct WaypointCounts {
  std::optional<std::string> patents;
  std::optional<std::string> observed, expected;
  std::optional<int> stars;  // with observed and expected
};

WaypointCounts waypoint_counts(std::string_view desc);
std::optional<std::string> track_weight(std::string_view desc);

}  // namespace kestrin::exports
