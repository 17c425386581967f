/*
 * Finds out which field of a row holds which value by comparing the header's names with those the
 * user gave or with a built-in list. link_columns and patent_columns call choose once per column,
 * and choose looks up the usual names by the option's spelling. The result holds positions counted
 * from 0, with kNoColumn for an optional column that is absent. A missing needed column ends in an
 * ImportError, so a returned result has all its needed positions set.
 */
#include "import/columns.h"

#include <array>

#include "import/import_error.h"

namespace kestrin::import {

namespace {

// Holds a view of one of the arrays below, which are constants and so outlive it.
struct Usual {
  std::string_view option;
  std::span<const std::string_view> names;
};

// The order is the order of preference: a more telling name stands before a general one such as
// "id", which is tried last.
constexpr std::array<std::string_view, 6> kPatent = {"patent_id",          "patent", "patnr", "patent_number",
                                                     "publication_number", "id"};
constexpr std::array<std::string_view, 6> kCitations = {"citations",   "citation_count",    "cited_by",
                                                        "times_cited", "forward_citations", "tc"};
constexpr std::array<std::string_view, 5> kCity = {"city", "place", "town", "disambig_city", "inventor_city"};
constexpr std::array<std::string_view, 5> kState = {"state", "state_code", "region", "disambig_state",
                                                    "inventor_state"};
constexpr std::array<std::string_view, 4> kCountry = {"country", "country_code", "disambig_country",
                                                      "inventor_country"};
constexpr std::array<std::string_view, 2> kLat = {"latitude", "lat"};
constexpr std::array<std::string_view, 4> kLon = {"longitude", "lon", "lng", "long"};

// The option strings must be spelled as in the calls of choose. With a differing spelling no usual
// names would be found, and an optional column would count as absent without any message.
constexpr std::array<Usual, 7> kUsual = {{{"--patent", kPatent},
                                          {"--citations", kCitations},
                                          {"--city", kCity},
                                          {"--state", kState},
                                          {"--country", kCountry},
                                          {"--lat", kLat},
                                          {"--lon", kLon}}};

// Strips blanks only, not tabs. For "  lat " the first letter is at 2 and the last at 4, so 3
// characters are kept; a text of blanks gives an empty view.
std::string_view trimmed(std::string_view s) {
  const std::size_t b = s.find_first_not_of(' ');
  if (b == std::string_view::npos) return {};
  return s.substr(b, s.find_last_not_of(' ') - b + 1);
}

bool same_name(std::string_view a, std::string_view b) {
  a = trimmed(a);
  b = trimmed(b);
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    // Folds A to Z by hand, so the result does not depend on the locale and bytes outside ASCII
    // must be equal.
    auto fold = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (fold(a[i]) != fold(b[i])) return false;
  }
  return true;
}

// When the header holds a name twice, the first column wins.
std::size_t position(const std::vector<std::string_view>& header, std::string_view name) {
  for (std::size_t i = 0; i < header.size(); ++i)
    if (same_name(header[i], name)) return i;
  return kNoColumn;
}

// The names are shown without their surrounding blanks, just as they are compared, so the user can
// copy one into an option.
std::string header_list(const std::vector<std::string_view>& header) {
  std::string s;
  for (std::string_view h : header) s += (s.empty() ? "" : ", ") + shown(trimmed(h));
  return s;
}

std::string name_list(std::span<const std::string_view> names) {
  std::string s;
  for (std::string_view n : names) s += (s.empty() ? "" : ", ") + std::string(n);
  return s;
}

// The column for `option`: the given name, or the first usual one found.
// kNoColumn when not found and not needed.
std::size_t choose(const std::vector<std::string_view>& header, std::string_view option,
                   const std::string& given, bool needed, const std::string& file) {
  // A name given by the user is binding: if the header lacks it, the usual names are not tried,
  // since another column might silently be read in its place.
  if (!given.empty()) {
    const std::size_t at = position(header, given);
    if (at == kNoColumn)
      throw ImportError{file, 0,
                        "no column " + shown(given) + " (" + std::string(option) +
                            "); the header has: " + header_list(header)};
    return at;
  }
  const auto names = usual_names(option);
  // The outer loop runs over the usual names, not over the header, so preference beats position:
  // for the header "id,patent_id" the result is 1, not 0.
  for (std::string_view n : names)
    if (std::size_t at = position(header, n); at != kNoColumn) return at;
  if (needed)
    throw ImportError{file, 0,
                      "no column for " + std::string(option) + " (none of " + name_list(names) +
                          "): name it with " + std::string(option) +
                          "; the header has: " + header_list(header)};
  return kNoColumn;
}

}  // namespace

// An option not in the table gives an empty span, which choose treats like a list without a hit.
std::span<const std::string_view> usual_names(std::string_view option) {
  for (const Usual& u : kUsual)
    if (u.option == option) return u.names;
  return {};
}

LinkColumns link_columns(const std::vector<std::string_view>& header, const ColumnNames& names,
                         const std::string& file) {
  LinkColumns c;
  // Taken from the header, so it also counts the columns that are not used.
  c.fields = header.size();
  // The needed columns are looked up in this order and the first one missing throws, so an error
  // names one column at a time.
  c.patent = choose(header, "--patent", names.patent, true, file);
  c.city = choose(header, "--city", names.city, true, file);
  c.country = choose(header, "--country", names.country, true, file);
  c.state = choose(header, "--state", names.state, false, file);
  c.citations = choose(header, "--citations", names.citations, false, file);
  c.lat = choose(header, "--lat", names.lat, false, file);
  c.lon = choose(header, "--lon", names.lon, false, file);
  // True when exactly one of the two is absent. A header with "lat" but no longitude column
  // throws, even if neither option was given; with both absent, both stay kNoColumn.
  if ((c.lat == kNoColumn) != (c.lon == kNoColumn))
    throw ImportError{file, 0,
                      std::string("a ") + (c.lat == kNoColumn ? "longitude" : "latitude") +
                          " column but no " +
                          (c.lat == kNoColumn ? "latitude (--lat)" : "longitude (--lon)") +
                          "; the header has: " + header_list(header)};
  return c;
}

PatentColumns patent_columns(const std::vector<std::string_view>& header, const ColumnNames& names,
                             const std::string& file) {
  PatentColumns c;
  c.fields = header.size();
  c.patent = choose(header, "--patent", names.patent, true, file);
  // Needed here, while link_columns accepts a header without it.
  c.citations = choose(header, "--citations", names.citations, true, file);
  return c;
}

}  // namespace kestrin::import
