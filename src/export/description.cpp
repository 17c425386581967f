/*
 * Picks the numbers back out of the description texts of a layer file, by fixed prefixes and
 * brackets rather than a general parser. Each piece found goes through map::number_text, so a
 * piece that is not a number ends as nothing, like a piece that is missing.
 */
#include "export/description.h"

#include "map/field_text.h"

namespace kestrin::exports {

namespace {

// The text after `prefix` up to `end` (or to the end of desc), when desc
// starts with the prefix.
std::optional<std::string_view> after(std::string_view desc, std::string_view prefix, char end) {
  // substr clamps at the end, so a desc shorter than the prefix just compares unequal.
  if (desc.substr(0, prefix.size()) != prefix) return std::nullopt;
  desc.remove_prefix(prefix.size());
  return desc.substr(0, desc.find(end));
}

std::optional<std::string> number_of(std::optional<std::string_view> text) {
  if (!text) return std::nullopt;
  return map::number_text(*text);
}

}  // namespace

WaypointCounts waypoint_counts(std::string_view desc) {
  WaypointCounts counts;
  counts.patents = number_of(after(desc, "N = ", ';'));
  if (!counts.patents) counts.patents = number_of(after(desc, "N of patents = ", ';'));

  constexpr std::string_view kObsExp = "(obs/exp)=(";
  const std::size_t at = desc.find(kObsExp);
  if (at == std::string_view::npos) return counts;
  std::string_view rest = desc.substr(at + kObsExp.size());
  const std::size_t slash = rest.find('/');
  const std::size_t close = rest.find(')');
  if (slash == std::string_view::npos || close == std::string_view::npos || close < slash) return counts;
  // What follows the bracket must be stars alone, 3 at most; otherwise observed, expected and
  // stars all stay empty. In "7.0/2.5)**" slash is 3 and close is 7, which gives 7.0, 2.5 and 2
  // stars.
  const std::string_view stars = rest.substr(close + 1);
  if (stars.find_first_not_of('*') != std::string_view::npos || stars.size() > 3) return counts;
  counts.observed = map::number_text(rest.substr(0, slash));
  counts.expected = map::number_text(rest.substr(slash + 1, close - slash - 1));
  counts.stars = static_cast<int>(stars.size());
  return counts;
}

std::optional<std::string> track_weight(std::string_view desc) {
  return number_of(after(desc, "weight = ", '\0'));
}

}  // namespace kestrin::exports
