/*
 * Turns numbers into text without blanks, falling back to to_chars where the table's own form is
 * no number.
 */
#include "export/number_text.h"

#include <charconv>
#include <cmath>

#include "map/field_text.h"

namespace kestrin::exports {

std::string number_text(const Numeric& x) {
  if (std::optional<std::string> text = map::number_text(alltrim(str(x)))) return *text;
  const double v = x.value();
  // JSON has no infinity or NaN, so they become 0.
  if (!std::isfinite(v)) return "0";
  char buf[32];
  const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, end);
}

std::string whole_text(std::size_t n) {
  return ltrim(str(whole(static_cast<std::int64_t>(n))));
}

}  // namespace kestrin::exports
