/*
 * Shows or reads a stored number straight from its field bytes when is_own_form proves that this
 * gives the same result as reading the value and formatting it. The append functions fall back to
 * the number and str when it does not, while the own_form functions return nothing and leave the
 * fallback to their caller.
 */
#include "layers/stored_number_text.h"

namespace kestrin {

namespace {

constexpr std::size_t kMostPositions = 16;

bool is_digit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

bool is_own_form(std::string_view text, int decimals) {
  const std::size_t len = text.size();
  if (len < 1 || len > kMostPositions || decimals < 0) return false;
  const auto dec = static_cast<std::size_t>(decimals);
  // Two decimals need at least four positions, as in "0.12".
  if (dec > 0 && len < dec + 2) return false;  // no position before the point
  std::size_t i = 0;
  while (i < len && text[i] == ' ') ++i;
  const bool negative = i < len && text[i] == '-';
  if (negative) ++i;
  const std::size_t first = i;
  bool nonzero = false;
  while (i < len && is_digit(text[i])) nonzero |= text[i++] != '0';
  const std::size_t whole_digits = i - first;
  // "0" and "0.5" pass here; "05" and ".5" do not.
  if (whole_digits == 0 || (whole_digits > 1 && text[first] == '0')) return false;
  if (dec > 0) {
    if (i >= len || text[i] != '.' || len - i - 1 != dec) return false;
    for (++i; i < len; ++i) {
      if (!is_digit(text[i])) return false;
      nonzero |= text[i] != '0';
    }
  }
  // A trailing blank in a whole field leaves i short of len, and "-0.00" fails for want of a
  // nonzero digit.
  return i == len && (nonzero || !negative);
}

void append_trimmed_str(std::string& out, const Record& r, const FieldRef& f) {
  const std::string_view text = r.text(f);
  if (is_own_form(text, f.decimals)) {
    out += ltrim_view(text);
    return;
  }
  out += ltrim_view(trim_view(str(r.number(f))));
}

void append_ltrimmed_str(std::string& out, const Record& r, const FieldRef& f) {
  const std::string_view text = r.text(f);
  if (is_own_form(text, f.decimals)) {
    out += ltrim_view(text);
    return;
  }
  out += ltrim_view(str(r.number(f)));
}

std::optional<std::int64_t> own_form_whole(std::string_view text, int decimals) {
  if (decimals != 0) return std::nullopt;
  return own_form_units(text, 0);
}

std::optional<std::int64_t> own_form_units(std::string_view text, int decimals) {
  if (!is_own_form(text, decimals)) return std::nullopt;
  // At most 16 positions: the digits fit 64 bits.
  std::size_t i = 0;
  while (text[i] == ' ') ++i;
  const bool negative = text[i] == '-';
  if (negative) ++i;
  std::int64_t v = 0;
  // Skipping the point yields units of the last decimal: "7.50" builds 7, 75, 750.
  for (; i < text.size(); ++i)
    if (text[i] != '.') v = v * 10 + (text[i] - '0');
  return negative ? -v : v;
}

}  // namespace kestrin
