// Geocoding a list of location names into the text of geo.txt, the file
// that kestrin reads as a geocoder's output: the header line
// "latitude,longitude,name", then one line per name with its latitude,
// longitude (five decimals) and the name between double quotes, CR LF after
// each line. The name is written byte for byte as given, so that kestrin
// finds it again in words.dbf. A name that is not found gets empty
// coordinates (",,\"Atlantis, XX\""), which kestrin leaves out as it does
// with an online geocoder's misses. A name that holds a double quote, a CR
// or an LF cannot be written so that kestrin reads it back: it is not
// looked up and gets empty coordinates too. A name given twice gets one
// line. Matching: geocode/match.h and docs/geocode.md.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "geocode/gazetteer.h"
#include "geocode/match.h"

namespace kestrin::geocode {

struct NameResult {
  std::string name;  // as given
  Match match;
};

struct Geocoded {
  std::string text;                  // the bytes of geo.txt
  std::vector<NameResult> results;   // one per line written, in order
  std::size_t matched = 0, approximate = 0, not_found = 0;
  std::size_t repeated = 0;          // names left out as given before
};

// `names`: location names as their table holds them; trailing blanks are
// not part of a name (the table pads its fields) and are dropped.
Geocoded geocode_names(const std::vector<std::string>& names, const Gazetteer& gazetteer = bundled_gazetteer());

// The line of geo.txt for one name (without the CR LF).
std::string geo_line(const std::string& name, const Match& match);

// The report for standard error: one line per approximate or missing name
// ("approximate: \"Munich, DE\": an alternate name of Munich" ...), then
// the counts ("312 names: 290 matched, 12 approximate, 10 not found").
std::string report(const Geocoded& geocoded);

}  // namespace kestrin::geocode
