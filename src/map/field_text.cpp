/*
 * Checks single fields by their form and gives back a cleaned copy, or nothing when the form is
 * wrong. number_text and colour_text both trim first, so a blank field fails in either. degrees is
 * meant for text that number_text has already accepted.
 */
#include "map/field_text.h"

#include "base/numeric.h"

namespace kestrin::map {

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_hex(char c) { return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

constexpr std::size_t kLongestColourName = 40;

}  // namespace

std::string_view trimmed(std::string_view field) {
  while (!field.empty() && (field.front() == ' ' || field.front() == '\t')) field.remove_prefix(1);
  while (!field.empty() && (field.back() == ' ' || field.back() == '\t')) field.remove_suffix(1);
  return field;
}

std::optional<std::string> number_text(std::string_view field) {
  std::string_view t = trimmed(field);
  std::string out;
  if (!t.empty() && t.front() == '-') {
    out.push_back('-');
    t.remove_prefix(1);
  }
  std::size_t whole = 0;
  while (whole < t.size() && is_digit(t[whole])) ++whole;
  if (whole == 0) return std::nullopt;
  // Stops one digit short of the end, so "000" keeps a "0" while "007" becomes "7".
  std::size_t first = 0;
  while (first + 1 < whole && t[first] == '0') ++first;
  out.append(t.substr(first, whole - first));
  t.remove_prefix(whole);
  if (!t.empty()) {
    if (t.front() != '.') return std::nullopt;
    std::size_t fraction = 1;
    while (fraction < t.size() && is_digit(t[fraction])) ++fraction;
    // The fraction must have a digit and reach the end of the text: "5." and "1.5x" are both
    // refused.
    if (fraction == 1 || fraction != t.size()) return std::nullopt;
    out.append(t);
  }
  return out;
}

double degrees(const std::string& number) { return val(number).value(); }

std::optional<std::string> colour_text(std::string_view field) {
  std::string_view t = trimmed(field);
  if (t.empty()) return std::nullopt;
  if (t.front() == '#') {
    const std::size_t digits = t.size() - 1;
    if (digits != 3 && digits != 4 && digits != 6 && digits != 8) return std::nullopt;
    for (char c : t.substr(1))
      if (!is_hex(c)) return std::nullopt;
    return std::string(t);
  }
  // Only the form is tested: a run of letters up to the limit passes, whether or not CSS knows the
  // name.
  if (t.size() > kLongestColourName) return std::nullopt;
  for (char c : t)
    if (!is_letter(c)) return std::nullopt;
  return std::string(t);
}

}  // namespace kestrin::map
