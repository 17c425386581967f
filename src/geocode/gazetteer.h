// A read-only view of the gazetteer's bytes (layout: geocode/gazetteer_format.h):
// places with coordinates, population, country and first-level code, found
// by the folded key of a name (geocode/name_fold.h) within a country. The
// bytes are used in place; nothing is copied or built when it is opened.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kestrin::geocode {

struct Place {
  std::int32_t lat_e5 = 0;  // latitude in units of 1e-5 degree
  std::int32_t lon_e5 = 0;
  std::uint32_t population = 0;
  std::string_view name;    // the main name, UTF-8
  std::string_view admin1;  // first-level administrative code ("CA", "08")
  std::string_view country; // ISO 3166-1 alpha-2 code
};

// The places whose names fold to one key, in the order of preference:
// most populous first.
class Postings {
 public:
  Postings() = default;
  Postings(const unsigned char* at, std::uint32_t count) : at_(at), count_(count) {}
  std::uint32_t size() const { return count_; }
  bool empty() const { return count_ == 0; }
  std::uint32_t place(std::uint32_t i) const;       // place index
  bool alternate(std::uint32_t i) const;            // only an alternate name of that place

 private:
  const unsigned char* at_ = nullptr;
  std::uint32_t count_ = 0;
};

class Gazetteer {
 public:
  // Checks the header and that every section lies within the bytes;
  // nullopt and a message in `error` when they do not.
  static std::optional<Gazetteer> open(std::string_view bytes, std::string* error = nullptr);

  std::uint32_t place_count() const { return places_; }
  Place place(std::uint32_t index) const;

  // The places of `country` (alpha-2) with a name that folds to `key`.
  Postings find(std::string_view country, std::string_view key) const;
  // The alpha-2 code of the country whose code, name or usual short name
  // folds to `key` ("us", "usa", "unitedstates", "israel"); empty if none.
  std::string_view country_code(std::string_view key) const;
  // The place index of a country's capital; nullopt when it has none.
  std::optional<std::uint32_t> capital(std::string_view country) const;
  // The first-level code of a state code written in a location name
  // ("CA" in the US, "ON" in Canada: "08"); empty if the country has no
  // such code.
  std::string_view state(std::string_view country, std::string_view written) const;
  // Every country code of the country table, once each, in code order
  // (for a search without a country).
  std::vector<std::string_view> country_codes() const;

 private:
  std::string_view string_at(std::uint32_t offset) const;
  std::uint32_t u32(std::uint32_t offset) const;
  std::string_view key_country(std::uint32_t k) const;
  std::string_view key_text(std::uint32_t k) const;

  const unsigned char* data_ = nullptr;
  std::uint32_t size_ = 0;
  std::uint32_t places_ = 0, keys_ = 0, postings_ = 0, countries_ = 0, states_ = 0, strings_size_ = 0;
  std::uint32_t places_at_ = 0, keys_at_ = 0, postings_at_ = 0, countries_at_ = 0, states_at_ = 0, strings_at_ = 0;
};

// The gazetteer built into the program (GeoNames, CC BY 4.0).
const Gazetteer& bundled_gazetteer();

// The licence line that goes wherever the data is shown or shipped.
inline constexpr const char* kGazetteerAttribution =
    "Place data: GeoNames (geonames.org), its places of 500 or more\n"
    "inhabitants, licensed under CC BY 4.0\n"
    "(https://creativecommons.org/licenses/by/4.0/)";

}  // namespace kestrin::geocode
