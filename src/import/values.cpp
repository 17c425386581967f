/*
 * Turns the raw cells of one input row into the normal forms the tables take, or into a message
 * that says why a cell is refused. A check trims the cell, tests it and then writes its output
 * argument. Order matters between cells: check_state compares with a country already in capitals,
 * so check_country comes first, and location_name joins the results for check_name to measure.
 */
#include "import/values.h"

#include "base/numeric.h"
#include "import/import_error.h"
#include "text/text_encoding.h"

namespace kestrin::import {

namespace {

// Cuts spaces and nothing else, so a tab at either end stays and is refused later. The result is a
// view into s.
std::string_view trimmed(std::string_view s) {
  const std::size_t b = s.find_first_not_of(' ');
  if (b == std::string_view::npos) return {};
  return s.substr(b, s.find_last_not_of(' ') - b + 1);
}

// Takes an unsigned char because the bytes of a multi-byte UTF-8 letter, from 0x80 up, would be
// negative in a signed char and count as below 0x20.
bool is_control(unsigned char c) {
  return c < 0x20 || c == 0x7F;
}
bool is_letter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}
bool is_digit(char c) {
  return c >= '0' && c <= '9';
}
char upper(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// Empty, or what makes `text` unfit for a table: a control byte, bad UTF-8.
std::string text_problem(std::string_view what, std::string_view text) {
  for (char c : text)
    if (is_control(static_cast<unsigned char>(c)))
      return std::string(what) + " " + shown(text) + " holds a control byte";
  if (!is_valid_utf8(text))
    return std::string(what) + " " + shown(text) +
           " is not UTF-8 text (give the file's encoding with --encoding, e.g. --encoding latin1)";
  return {};
}

}  // namespace

std::string check_patent(std::string_view raw, std::string& id) {
  const std::string_view t = trimmed(raw);
  if (t.empty()) return "the patent id is missing";
  if (t.size() > kMaxPatentId)
    return "patent id " + shown(t) + " is " + std::to_string(t.size()) + " bytes long; at most " +
           std::to_string(kMaxPatentId) + " fit";
  if (std::string p = text_problem("patent id", t); !p.empty()) return p;
  id.assign(t);
  return {};
}

std::string check_place(std::string_view raw, std::string& place) {
  const std::string_view t = trimmed(raw);
  if (t.empty()) return "the place is missing";
  if (t.find('"') != std::string_view::npos)
    return "place " + shown(t) + " holds a double quote, which geo.txt cannot carry";
  if (std::string p = text_problem("place", t); !p.empty()) return p;
  place.assign(t);
  return {};
}

std::string check_country(std::string_view raw, std::string& country) {
  const std::string_view t = trimmed(raw);
  if (t.empty()) return "the country code is missing";
  bool code = t.size() >= 2 && t.size() <= 3;
  for (char c : t) code = code && is_letter(c);
  if (!code) return "country " + shown(t) + " is not a code (two or three letters, such as DE)";
  // Cleared after the tests, so a refused cell leaves the caller's country as it was.
  country.clear();
  for (char c : t) country += upper(c);
  return {};
}

std::string check_state(std::string_view raw, const std::string& country, std::string& state) {
  std::string_view t = trimmed(raw);
  const std::string_view given = t;
  // "us-ca" with country US has its dash at index 2 and loses three characters, leaving "ca". The
  // size test keeps the index in range and asks for a character after the dash: "US-" is not cut
  // and then fails on the dash.
  if (t.size() > country.size() + 1 && t[country.size()] == '-') {
    bool prefix = true;
    for (std::size_t i = 0; i < country.size(); ++i) prefix = prefix && upper(t[i]) == country[i];
    if (prefix) t.remove_prefix(country.size() + 1);
  }
  bool code = t.size() <= 3;
  for (char c : t) code = code && (is_letter(c) || is_digit(c));
  if (!code)
    return "state " + shown(given) + " is not a code (one to three letters or digits, such as CA or BY)";
  state.clear();
  for (char c : t) state += upper(c);
  return {};
}

std::string check_citations(std::string_view raw, std::int64_t& count) {
  const std::string_view t = trimmed(raw);
  auto bad = [&] { return "citation count " + shown(t) + " is not a whole number >= 0"; };
  std::string_view digits = t;
  if (const std::size_t point = t.find('.'); point != std::string_view::npos) {
    digits = t.substr(0, point);
    // Zeros or nothing may follow the point: "12." and "12.00" give 12, while "12.5" and "1.0.0"
    // are refused.
    if (t.find_first_not_of('0', point + 1) != std::string_view::npos) return bad();
  }
  if (digits.empty()) return bad();
  for (char c : digits)
    if (!is_digit(c)) return bad();
  while (digits.size() > 1 && digits.front() == '0') digits.remove_prefix(1);
  // Counted after leading zeros are gone, so "007" has one digit. Eighteen nines stay below the
  // 64-bit limit of about 9.2e18, so the sum below cannot overflow.
  if (digits.size() > 18) return "citation count " + shown(t) + " has more than 18 digits";
  std::int64_t v = 0;
  for (char c : digits) v = v * 10 + (c - '0');
  count = v;
  return {};
}

std::string check_coordinate(std::string_view raw, bool latitude, std::string& text) {
  const std::string_view t = trimmed(raw);
  text.clear();
  if (t.empty()) return {};
  const char* what = latitude ? "latitude " : "longitude ";
  const double limit = latitude ? 90.0 : 180.0;
  auto range = [&] {
    return std::string(what) + shown(t) + " is not a number from " + (latitude ? "-90 to 90" : "-180 to 180");
  };
  std::size_t i = (t[0] == '-' || t[0] == '+') ? 1 : 0;
  std::size_t digits = 0;
  bool point = false;
  for (; i < t.size(); ++i) {
    if (is_digit(t[i])) {
      ++digits;
    } else if (t[i] == '.' && !point) {
      point = true;
    } else {
      return range();
    }
  }
  if (digits == 0) return range();
  const Numeric v = val(t);
  // Written as a negation so that a NaN, for which both comparisons are false, would be refused
  // too.
  if (!(v.value() >= -limit && v.value() <= limit)) return range();
  // Ten positions hold the longest result, such as -180.00000: sign, three digits, point and five
  // decimals.
  const std::optional<std::string> laid = field_text(v.is_whole() ? v : decimal(v.decimal, 5), 10, 5);
  if (!laid) return range();
  text = ltrim(*laid);
  return {};
}

std::string location_name(const std::string& place, const std::string& state, const std::string& country) {
  std::string name = place;
  if (!state.empty()) name.append(" ").append(state);
  return name.append(", ").append(country);
}

// check_place sets no upper length, so an overlong place is caught here. Bytes are counted: a
// two-byte letter takes two of the 80.
std::string check_name(const std::string& name) {
  if (name.size() <= kMaxName) return {};
  return "location name " + shown(name) + " is " + std::to_string(name.size()) +
         " bytes long; the location " + "table holds " + std::to_string(kMaxName);
}

}  // namespace kestrin::import
