/*
 * Builds the lines of geo.txt in the order of the counted locations, either from the coordinate
 * pairs of the links or by handing the names to the geocoder, and counts the locations with and
 * without coordinates.
 */
#include "import/geo_text.h"

#include <exception>

#include "geocode/geocode.h"
#include "import/import_error.h"

namespace kestrin::import {

namespace {

constexpr char kHeader[] = "latitude,longitude,name\r\n";

}  // namespace

std::optional<GeoText> geo_from_coordinates(const PatentLinks& data,
                                            const std::vector<LocationCount>& locations) {
  if (!data.has_coordinates()) return std::nullopt;
  GeoText geo;
  geo.bytes = kHeader;
  for (const LocationCount& l : locations) {
    if (l.pair == kNoPair) {
      // With the comma added below, the line starts ",,". A pair must therefore already hold its
      // own comma between latitude and longitude.
      geo.bytes += ",";
      ++geo.without;
    } else {
      geo.bytes += data.pairs()[l.pair];
      ++geo.with;
    }
    geo.bytes.append(",\"").append(data.locations()[l.location]).append("\"\r\n");
  }
  return geo;
}

GeoText geo_from_geocoder(const PatentLinks& data, const std::vector<LocationCount>& locations) {
  std::vector<std::string> names;
  names.reserve(locations.size());
  for (const LocationCount& l : locations) names.push_back(data.locations()[l.location]);
  geocode::Geocoded geocoded;
  try {
    geocoded = geocode::geocode_names(names);
  } catch (const std::exception& e) {  // a damaged program file, ICU without its rules
    // Turned into ImportError, the one type that main reports.
    throw ImportError{"", 0, std::string("--geocode: ") + e.what()};
  }
  GeoText geo;
  geo.bytes = std::move(geocoded.text);
  // Approximate matches have coordinates too, so they count here.
  geo.with = geocoded.matched + geocoded.approximate;
  geo.without = geocoded.not_found;
  geo.not_found = geocoded.not_found;
  geo.report = geocode::report(geocoded);
  return geo;
}

}  // namespace kestrin::import
