// Finding one location name in the gazetteer.
//
// A location name is a place, optionally a blank and a state code, then
// ", " and a country ("Palo Alto CA, US", "Zürich, CH", "Haifa, Israel").
// Its bytes are read as UTF-8 or else Windows-1252 (text/text_encoding.h)
// and compared in folded form (geocode/name_fold.h):
// 1. The country is the longest tail after a ", " that folds to an ISO
//    code, an ISO name or a usual name of a country ("US", "USA",
//    "Israel", "United Kingdom", "Korea, Republic of"). A name with a
//    ", " whose tail is no country is not found; a name without ", " is
//    looked for in every country.
// 2. The state is the last word of the place when it is written in
//    capitals and is a state code of that country (the US states, Canada's
//    and Australia's usual abbreviations, GeoNames' letter codes elsewhere).
// 3. The places of that country with a main or alternate name of the same
//    key are the candidates; those of the state when there is one. Among
//    them the most populous wins (a main name before an alternate one when
//    equal).
// 4. Approximate matches, found but reported: a name found only among the
//    alternate names of its place; with a state, a place found in the
//    country but not in that state; a last word in capitals that is no
//    known state code and was left out; a place that is the country's own
//    name, put at its capital; a name without a country.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "geocode/gazetteer.h"
#include "geocode/name_fold.h"

namespace kestrin::geocode {

enum class Outcome { matched, approximate, not_found };

struct Match {
  Outcome outcome = Outcome::not_found;
  Place place;       // when found
  std::string note;  // why approximate or not found, for the report
};

class Matcher {
 public:
  explicit Matcher(const Gazetteer& gazetteer) : g_(gazetteer), codes_(gazetteer.country_codes()) {}
  Match match(std::string_view name_bytes);

 private:
  struct Found {
    std::uint32_t place = 0;
    bool alternate = false;
    bool ok = false;
  };
  Found first(std::string_view country, std::string_view key, std::string_view admin1 = {}) const;
  Found anywhere(std::string_view key, std::string_view& country) const;
  Match found(const Found& f, std::string note) const;

  const Gazetteer& g_;
  std::vector<std::string_view> codes_;  // for names without a country
  NameFold fold_;
};

}  // namespace kestrin::geocode
