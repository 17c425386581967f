// The bytes of geo.txt for an import, one line per location of words.dbf
// in its order, in the geocoder's form kestrin reads: the header line
// "latitude,longitude,name", then latitude, longitude and the name between
// double quotes, CR LF after each line; a location without coordinates gets
// empty ones (",,\"name\""), which kestrin leaves out.
//
// - from_coordinates: the pair met most often among the location's links
//   (location_counts.h); nullopt when LINKS has no coordinate columns.
// - from_geocoder: the gazetteer of kestrin-geocode (geocode/geocode.h),
//   in process; `report` holds its lines on the names it found only
//   approximately or not at all, and its counts. A gazetteer that cannot
//   be read throws ImportError.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "import/location_counts.h"
#include "import/patent_links.h"

namespace kestrin::import {

struct GeoText {
  std::string bytes;
  std::size_t with = 0, without = 0;  // locations with and without coordinates
  std::size_t not_found = 0;          // from_geocoder: names the gazetteer does not hold
  std::string report;                 // from_geocoder: lines for standard error, each ending "\n"
};

std::optional<GeoText> geo_from_coordinates(const PatentLinks& data,
                                            const std::vector<LocationCount>& locations);
GeoText geo_from_geocoder(const PatentLinks& data, const std::vector<LocationCount>& locations);

}  // namespace kestrin::import
