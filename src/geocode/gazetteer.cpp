/*
 * Reads places out of a packed byte buffer that the caller keeps. open checks the header, works
 * out where each section starts and tests the stored offsets once; the lookups then index into the
 * bytes with no bounds checks of their own. A search by name goes through find, which
 * binary-searches the keys and returns postings, and each posting holds an index to pass to place.
 * The texts and postings handed out point into the buffer, so it has to outlive them and the
 * Gazetteer.
 */
#include "geocode/gazetteer.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "geocode/gazetteer_format.h"

namespace kestrin::geocode {

static_assert(std::endian::native == std::endian::little, "the gazetteer is read in place as little-endian");

namespace {

// memcpy reads the four bytes at any alignment, which a cast to a u32 pointer would not allow.
std::uint32_t read_u32(const unsigned char* p) {
  std::uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

std::int32_t read_i32(const unsigned char* p) {
  std::int32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

std::string_view chars(const unsigned char* p, std::size_t n) { return {reinterpret_cast<const char*>(p), n}; }

// Compares (country, key) pairs: country code first, then the key's bytes unsigned.
int compare(std::string_view country_a, std::string_view key_a, std::string_view country_b, std::string_view key_b) {
  if (int c = country_a.compare(country_b); c != 0) return c;
  return key_a.compare(key_b);  // char_traits<char>::compare is unsigned (memcmp)
}

}  // namespace

// The top bit is a flag, not part of the index: 0x80000005 is place 5 under an alternate name. i
// has to be below size().
std::uint32_t Postings::place(std::uint32_t i) const { return read_u32(at_ + 4 * i) & ~format::kAlternateBit; }

bool Postings::alternate(std::uint32_t i) const { return (read_u32(at_ + 4 * i) & format::kAlternateBit) != 0; }

std::optional<Gazetteer> Gazetteer::open(std::string_view bytes, std::string* error) {
  auto fail = [&](const char* why) -> std::optional<Gazetteer> {
    if (error != nullptr) *error = std::string("gazetteer: ") + why;
    return std::nullopt;
  };
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  // Comes before any read, so the header fields are known to be there; the upper limit lets the
  // size fit a u32.
  if (bytes.size() < format::kHeaderSize || bytes.size() > 0xFFFFFFF0u) return fail("too short or too long");
  if (std::memcmp(p, format::kMagic, 4) != 0) return fail("not a gazetteer");
  if (read_u32(p + 4) != format::kVersion) return fail("unknown version");
  Gazetteer g;
  g.data_ = p;
  g.size_ = static_cast<std::uint32_t>(bytes.size());
  g.places_ = read_u32(p + 8);
  g.keys_ = read_u32(p + 12);
  g.postings_ = read_u32(p + 16);
  g.countries_ = read_u32(p + 20);
  g.states_ = read_u32(p + 24);
  g.strings_size_ = read_u32(p + 28);
  // 64 bits wide, so that large counts from the header cannot wrap the sum round to a size that
  // fits.
  std::uint64_t at = format::kHeaderSize;
  auto section = [&](std::uint32_t& start, std::uint64_t count, std::uint32_t size) {
    // A start cut to the limit is never used: the sum is then above the largest size accepted, and
    // the check after the sections fails.
    start = static_cast<std::uint32_t>(std::min<std::uint64_t>(at, 0xFFFFFFFFu));
    at += count * size;
  };
  section(g.places_at_, g.places_, format::kPlaceSize);
  // The extra record closes the last key's range of postings.
  section(g.keys_at_, std::uint64_t{g.keys_} + 1, format::kKeySize);
  section(g.postings_at_, g.postings_, format::kPostingSize);
  section(g.countries_at_, g.countries_, format::kCountrySize);
  section(g.states_at_, g.states_, format::kStateSize);
  section(g.strings_at_, g.strings_size_, 1);
  // An exact match puts every section inside the bytes. One place, one key, one posting and 5
  // bytes of strings need 32 + 24 + 2 * 12 + 4 + 5 = 89 bytes.
  if (at != bytes.size()) return fail("sections do not fill the bytes");
  // An index that reached the top bit could not be told from the alternate flag.
  if (g.places_ >= format::kAlternateBit) return fail("too many places");
  // Offsets that the lookups follow without further checks.
  for (std::uint32_t k = 0; k <= g.keys_; ++k) {
    const unsigned char* r = p + g.keys_at_ + k * format::kKeySize;
    // Starts that never fall keep last - first in find from wrapping below 0.
    if (read_u32(r + 8) > g.postings_ || (k > 0 && read_u32(r + 8) < read_u32(r - format::kKeySize + 8)))
      return fail("postings out of order");
    // The closing record has no key text, so its string offset is not tested.
    if (k < g.keys_ && read_u32(r + 4) >= g.strings_size_) return fail("key outside the strings");
  }
  if (read_u32(p + g.keys_at_ + g.keys_ * format::kKeySize + 8) != g.postings_) return fail("postings not all used");
  for (std::uint32_t i = 0; i < g.postings_; ++i)
    if ((read_u32(p + g.postings_at_ + 4 * i) & ~format::kAlternateBit) >= g.places_) return fail("posting out of range");
  auto string_ok = [&](std::uint32_t offset) {
    // The offset is tested before the length byte is read. With 10 bytes of strings, offset 6 and
    // length 3 just fit (6 + 1 + 3 = 10); length 4 does not.
    return offset < g.strings_size_ && std::uint64_t{offset} + 1 + p[g.strings_at_ + offset] <= g.strings_size_;
  };
  for (std::uint32_t i = 0; i < g.places_; ++i) {
    const unsigned char* r = p + g.places_at_ + i * format::kPlaceSize;
    if (!string_ok(read_u32(r + 12)) || !string_ok(read_u32(r + 16))) return fail("place name outside the strings");
  }
  // The first pass tested only where a key starts; this one also tests that its whole length fits.
  for (std::uint32_t k = 0; k < g.keys_; ++k)
    if (!string_ok(read_u32(p + g.keys_at_ + k * format::kKeySize + 4))) return fail("key outside the strings");
  for (std::uint32_t i = 0; i < g.countries_; ++i) {
    const unsigned char* r = p + g.countries_at_ + i * format::kCountrySize;
    std::uint32_t capital = read_u32(r + 4);
    if (!string_ok(read_u32(r)) || (capital != format::kNoPlace && capital >= g.places_))
      return fail("country entry out of range");
  }
  for (std::uint32_t i = 0; i < g.states_; ++i)
    if (!string_ok(read_u32(p + g.states_at_ + i * format::kStateSize + 8))) return fail("state entry out of range");
  return g;
}

// A length byte comes first, then the text, so the offset has to be that of a length byte.
std::string_view Gazetteer::string_at(std::uint32_t offset) const {
  const unsigned char* s = data_ + strings_at_ + offset;
  return chars(s + 1, s[0]);
}

std::uint32_t Gazetteer::u32(std::uint32_t offset) const { return read_u32(data_ + offset); }

// The index has to be below place_count(); it is not tested here.
Place Gazetteer::place(std::uint32_t index) const {
  const unsigned char* r = data_ + places_at_ + index * format::kPlaceSize;
  Place p;
  p.lat_e5 = read_i32(r);
  p.lon_e5 = read_i32(r + 4);
  p.population = read_u32(r + 8);
  p.name = string_at(read_u32(r + 12));
  p.admin1 = string_at(read_u32(r + 16));
  p.country = chars(r + 20, 2);
  return p;
}

std::string_view Gazetteer::key_country(std::uint32_t k) const {
  return chars(data_ + keys_at_ + k * format::kKeySize, 2);
}

std::string_view Gazetteer::key_text(std::uint32_t k) const {
  return string_at(u32(keys_at_ + k * format::kKeySize + 4));
}

Postings Gazetteer::find(std::string_view country, std::string_view key) const {
  // Finds the first key not below the one wanted, which needs the records in the order compare
  // defines. lo ends at keys_ when all are below it.
  std::uint32_t lo = 0, hi = keys_;
  while (lo < hi) {
    std::uint32_t mid = lo + (hi - lo) / 2;
    if (compare(key_country(mid), key_text(mid), country, key) < 0)
      lo = mid + 1;
    else
      hi = mid;
  }
  if (lo == keys_ || compare(key_country(lo), key_text(lo), country, key) != 0) return {};
  std::uint32_t first = u32(keys_at_ + lo * format::kKeySize + 8);
  // The next record's start is this key's end, also for the last key thanks to the closing record.
  // Starts 4 and 7 give 3 postings, 4 to 6.
  std::uint32_t last = u32(keys_at_ + (lo + 1) * format::kKeySize + 8);
  return Postings(data_ + postings_at_ + first * format::kPostingSize, last - first);
}

std::string_view Gazetteer::country_code(std::string_view key) const {
  std::uint32_t lo = 0, hi = countries_;
  while (lo < hi) {
    std::uint32_t mid = lo + (hi - lo) / 2;
    if (string_at(u32(countries_at_ + mid * format::kCountrySize)) < key)
      lo = mid + 1;
    else
      hi = mid;
  }
  if (lo == countries_ || string_at(u32(countries_at_ + lo * format::kCountrySize)) != key) return {};
  return chars(data_ + countries_at_ + lo * format::kCountrySize + 8, 2);
}

std::optional<std::uint32_t> Gazetteer::capital(std::string_view country) const {
  // The table is sorted by name, not by code, so a binary search cannot serve here. Rows without a
  // capital are passed over.
  for (std::uint32_t i = 0; i < countries_; ++i) {
    const unsigned char* r = data_ + countries_at_ + i * format::kCountrySize;
    if (chars(r + 8, 2) == country && read_u32(r + 4) != format::kNoPlace) return read_u32(r + 4);
  }
  return std::nullopt;
}

std::string_view Gazetteer::state(std::string_view country, std::string_view written) const {
  // The limits keep both copies inside the 6 bytes of wanted: 2 for the country, up to 4 for the
  // code.
  if (country.size() != 2 || written.empty() || written.size() > 4) return {};
  // The zeros pad short codes as the table does: "US" and "CA" give U S C A 0 0, compared as one
  // 6-byte key.
  char wanted[6] = {};
  std::memcpy(wanted, country.data(), 2);
  std::memcpy(wanted + 2, written.data(), written.size());
  std::uint32_t lo = 0, hi = states_;
  while (lo < hi) {
    std::uint32_t mid = lo + (hi - lo) / 2;
    if (std::memcmp(data_ + states_at_ + mid * format::kStateSize, wanted, 6) < 0)
      lo = mid + 1;
    else
      hi = mid;
  }
  if (lo == states_ || std::memcmp(data_ + states_at_ + lo * format::kStateSize, wanted, 6) != 0) return {};
  return string_at(u32(states_at_ + lo * format::kStateSize + 8));
}

std::vector<std::string_view> Gazetteer::country_codes() const {
  std::vector<std::string_view> codes;
  for (std::uint32_t i = 0; i < countries_; ++i) codes.push_back(chars(data_ + countries_at_ + i * format::kCountrySize + 8, 2));
  // unique drops only equal neighbours, so the codes, which repeat when a country has several
  // names, are sorted first.
  std::sort(codes.begin(), codes.end());
  codes.erase(std::unique(codes.begin(), codes.end()), codes.end());
  return codes;
}

}  // namespace kestrin::geocode
