// Fuzz check: any bytes as a location name through the geocoder (the
// gazetteer built into the program).
//
// Properties:
// - geo.txt is the header line and one line, each ended by CR LF.
// - The line is latitude, longitude and the name in double quotes; the
//   name is the input without its trailing blanks, byte for byte. A name
//   found has both coordinates as at most ten characters with five
//   decimals, within -90..90 and -180..180, equal to the place's; a name
//   not found (or one that holds a double quote, CR or LF) has both empty.
// - The bytes and their UTF-8 reading (text/text_encoding.h) find the same
//   place; blanks after the name change nothing.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include "geocode/geocode.h"
#include "text/text_encoding.h"

namespace kestrin::fuzz {

namespace geocode_detail {

inline bool coordinate_text(const std::string& text, std::int32_t e5, std::int32_t limit) {
  if (text.size() > 10 || text.size() < 7 || text[text.size() - 6] != '.') return false;
  long long whole = 0, fraction = 0;
  std::size_t i = text[0] == '-' ? 1 : 0;
  for (; text[i] != '.'; ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    whole = whole * 10 + (text[i] - '0');
  }
  for (++i; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    fraction = fraction * 10 + (text[i] - '0');
  }
  long long v = whole * 100000 + fraction;
  if (text[0] == '-') v = -v;
  return v == e5 && v >= -static_cast<long long>(limit) * 100000 && v <= static_cast<long long>(limit) * 100000;
}

}  // namespace geocode_detail

inline std::string check_geocode_match(const std::filesystem::path&, std::string_view bytes) {
  using namespace geocode;
  std::string name(bytes);
  while (!name.empty() && name.back() == ' ') name.pop_back();
  const Geocoded g = geocode_names({std::string(bytes)});
  const std::string header = "latitude,longitude,name\r\n";
  if (g.text.compare(0, header.size(), header) != 0) return "no header line";
  if (g.results.size() != 1) return "not one result";
  const std::string line = g.text.substr(header.size());
  if (line.size() < 2 || line.compare(line.size() - 2, 2, "\r\n") != 0) return "the line does not end in CR LF";
  const std::size_t c1 = line.find(','), c2 = line.find(',', c1 + 1);
  if (c1 == std::string::npos || c2 == std::string::npos) return "fewer than three columns";
  if (line.substr(c2 + 1) != "\"" + name + "\"\r\n") return "the name is not the input without trailing blanks";
  const Match& m = g.results[0].match;
  const std::string lat = line.substr(0, c1), lon = line.substr(c1 + 1, c2 - c1 - 1);
  if (m.outcome == Outcome::not_found) {
    if (!lat.empty() || !lon.empty()) return "a name not found has coordinates";
  } else {
    if (name.find_first_of("\"\r\n") != std::string::npos) return "a name geo.txt cannot hold was looked up";
    if (!geocode_detail::coordinate_text(lat, m.place.lat_e5, 90)) return "bad latitude " + lat;
    if (!geocode_detail::coordinate_text(lon, m.place.lon_e5, 180)) return "bad longitude " + lon;
  }
  for (const std::string& other : {to_utf8(name), name + "   "}) {
    if (other.find_first_of("\"\r\n") != std::string::npos) continue;
    const Geocoded o = geocode_names({other});
    const Match& om = o.results.at(0).match;
    if (om.outcome != m.outcome || om.place.lat_e5 != m.place.lat_e5 || om.place.lon_e5 != m.place.lon_e5)
      return "the UTF-8 reading or trailing blanks change the place";
  }
  return "";
}

}  // namespace kestrin::fuzz
