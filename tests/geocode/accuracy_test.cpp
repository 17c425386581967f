// How well the bundled gazetteer places towns whose coordinates come from
// elsewhere: the principal locations of tzdata's zone1970.tab, written as
// location names ("Sao Paulo, BR"; the US zones named after their state
// with its code, "Monticello KY, US"). At least 95 % of the towns must be
// found within 25 km of tzdata's coordinates. The zones named after an
// island, an archipelago, a region or a research station rather than a
// town are counted apart: a gazetteer of populated places has no place of
// that name, and the centre of an island is not its main town anyway.
// The misses are printed. Skipped when tzdata is not installed.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "geocode/geocode.h"
#include "support/test_support.h"

namespace kestrin::geocode {
namespace {

const char kZoneTable[] = "/usr/share/zoneinfo/zone1970.tab";

const std::set<std::string> kNotTowns = {
    // research stations
    "Casey", "Davis", "Mawson", "Palmer", "Rothera", "Troll", "Vostok",
    // islands, archipelagos and atolls
    "Lord Howe", "Macquarie", "Lindeman", "Noronha", "Rarotonga", "Easter", "Galapagos", "Canary", "Kosrae", "Faroe",
    "South Georgia", "Chagos", "Kanton", "Kiritimati", "Kwajalein", "Norfolk", "Chatham", "Tahiti", "Marquesas",
    "Gambier", "Bougainville", "Madeira", "Azores", "Guadalcanal", "Grand Turk", "Fakaofo", "Tongatapu", "Efate",
    // regions
    "Sakhalin", "Kamchatka"};

struct Zone {
  std::string name;
  double lat = 0, lon = 0;
  bool town = true;
};

// ISO 6709 "+DDMM[SS]" / "+DDDMM[SS]" to degrees.
double iso6709(const std::string& s, int degree_digits) {
  const double sign = s[0] == '-' ? -1 : 1;
  const std::string d = s.substr(1);
  double v = std::stoi(d.substr(0, static_cast<std::size_t>(degree_digits))) +
             std::stoi(d.substr(static_cast<std::size_t>(degree_digits), 2)) / 60.0;
  if (d.size() > static_cast<std::size_t>(degree_digits) + 2)
    v += std::stoi(d.substr(static_cast<std::size_t>(degree_digits) + 2)) / 3600.0;
  return sign * v;
}

std::vector<Zone> zones() {
  std::ifstream in(kZoneTable);
  std::vector<Zone> out;
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::vector<std::string> f;
    for (std::size_t start = 0;;) {
      std::size_t tab = line.find('\t', start);
      f.push_back(line.substr(start, tab - start));
      if (tab == std::string::npos) break;
      start = tab + 1;
    }
    const std::string country = f.at(0).substr(0, 2);
    const std::string& coords = f.at(1);
    const std::size_t split = coords.find_first_of("+-", 1);
    const std::string zone = f.at(2);
    std::string place = zone.substr(zone.rfind('/') + 1);
    for (char& c : place)
      if (c == '_') c = ' ';
    std::string state;
    for (const auto& [area, code] : {std::pair{"America/Kentucky/", " KY"}, {"America/Indiana/", " IN"}, {"America/North_Dakota/", " ND"}})
      if (zone.rfind(area, 0) == 0) state = code;
    out.push_back({place + state + ", " + country, iso6709(coords.substr(0, split), 2), iso6709(coords.substr(split), 3),
                   kNotTowns.count(place) == 0});
  }
  return out;
}

TEST(Accuracy, TzdataTownsAreFoundWithin25Km) {
  if (!std::filesystem::exists(kZoneTable)) GTEST_SKIP() << kZoneTable << " is missing (Debian's tzdata)";
  const std::vector<Zone> all = zones();
  ASSERT_GT(all.size(), 300u);
  std::vector<std::string> names;
  for (const Zone& z : all) names.push_back(z.name);
  const Geocoded g = geocode_names(names);
  ASSERT_EQ(g.results.size(), all.size());
  std::size_t towns = 0, towns_near = 0, others_near = 0;
  std::string misses;
  for (std::size_t i = 0; i < all.size(); ++i) {
    const Match& m = g.results[i].match;
    const bool found = m.outcome != Outcome::not_found;
    const double d =
        found ? test::km_between(all[i].lat, all[i].lon, m.place.lat_e5 / 1e5, m.place.lon_e5 / 1e5) : -1;
    const bool near = found && d <= 25;
    if (all[i].town) {
      ++towns;
      towns_near += near;
      if (!near) {
        char km_text[32];
        std::snprintf(km_text, sizeof km_text, "%.0f km away", d);
        misses += "  " + all[i].name + ": " + (found ? std::string(km_text) + " (" + std::string(m.place.name) + ")" : m.note) + "\n";
      }
    } else {
      others_near += near;
    }
  }
  std::printf("zone1970.tab: %zu of %zu towns within 25 km (%.1f %%); of the other %zu zones %zu; all: %zu of %zu\n"
              "towns missed:\n%s",
              towns_near, towns, 100.0 * towns_near / towns, all.size() - towns, others_near, towns_near + others_near,
              all.size(), misses.c_str());
  EXPECT_GE(towns_near * 100, towns * 95) << misses;
}

}  // namespace
}  // namespace kestrin::geocode
