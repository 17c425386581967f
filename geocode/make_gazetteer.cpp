// Builds the gazetteer that kestrin-geocode carries (layout:
// src/geocode/gazetteer_format.h) from GeoNames' cities table and the ISO
// country list. Run by the build:
//
//   make_gazetteer CITIES.txt ISO_3166-1.json COUNTRY_NAMES.tsv STATE_CODES.tsv OUT
//
// CITIES.txt: GeoNames' tab-separated cities table (19 columns: id, name,
// ascii name, alternate names separated by commas, latitude, longitude,
// feature class and code, country, other countries, four administrative
// codes, population, elevation, model elevation, time zone, date).
// ISO_3166-1.json: Debian's iso-codes list of countries. COUNTRY_NAMES.tsv
// and STATE_CODES.tsv: this folder's tables of further country names and of
// state codes that are not GeoNames' own. Any line it cannot read stops the
// build with the file and line.
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

#include "geocode/gazetteer_format.h"
#include "geocode/name_fold.h"
#include "text/text_encoding.h"

namespace {

namespace format = kestrin::geocode::format;
using kestrin::geocode::NameFold;

// One row of the cities table, reduced to what the output or the choice of capitals needs. Its
// position in the places vector is its identity: postings and capitals refer to it by that index,
// so the vector must not be reordered once it is filled.
struct CityPlace {
  std::int32_t lat_e5 = 0, lon_e5 = 0;
  std::uint32_t population = 0;
  std::string name, admin1, country, feature;
};

// One searchable name of one place: the folded key, the country it counts in, and the place's
// index. A place yields as many postings as it has distinct usable keys.
struct Posting {
  std::string country, key;
  std::uint32_t place = 0;
  bool alternate = false;
};

// Throws instead of exiting, so that main's single handler prints the message and returns 1 before
// any output has been opened.
[[noreturn]] void fail(const std::string& where, const std::string& why) {
  throw std::runtime_error(where + ": " + why);
}

// Keeps empty fields, so column positions stay true: "a,,b" gives three parts and an empty line
// gives one empty part. On the last part `at` is npos and substr clamps the huge count to the end
// of the line.
std::vector<std::string> split(const std::string& line, char sep) {
  std::vector<std::string> out;
  std::size_t start = 0;
  for (;;) {
    std::size_t at = line.find(sep, start);
    out.push_back(line.substr(start, at - start));
    if (at == std::string::npos) return out;
    start = at + 1;
  }
}

// "-122.41942" -> -12241942: degrees in units of 1e-5, rounded half away
// from zero past the fifth decimal, read from the text without a float.
std::int32_t degrees_e5(const std::string& text, const std::string& where) {
  std::size_t i = 0;
  bool negative = false;
  // The sign is kept apart from the digits, so "-0.5" stays negative although its whole part is 0.
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  std::int64_t whole = 0;
  std::size_t digits = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i, ++digits) whole = whole * 10 + (text[i] - '0');
  std::int64_t fraction = 0;
  int decimals = 0;
  bool round_up = false;
  if (i < text.size() && text[i] == '.') {
    for (++i; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i, ++digits) {
      // The first five decimals go into the fraction. The sixth only decides the rounding, and
      // later ones are checked to be digits but otherwise ignored. For "-122.419425" the fraction
      // is 41942, the sixth digit 5 sets round_up, and the result is -12241943.
      if (decimals < 5)
        fraction = fraction * 10 + (text[i] - '0'), ++decimals;
      else if (decimals++ == 5)
        round_up = text[i] >= '5';
    }
  }
  // `digits` counts both sides of the point, so ".5" and "5." pass while a lone sign or an empty
  // text fails. An index short of the end means trailing characters that are not part of the
  // number.
  if (digits == 0 || i != text.size() || whole > 180) fail(where, "bad coordinate \"" + text + "\"");
  // Scales short fractions up to five places: "12.5" has fraction 5 and one decimal, becomes
  // 50000, and gives 1250000.
  for (; decimals < 5; ++decimals) fraction *= 10;
  std::int64_t v = whole * 100000 + fraction + (round_up ? 1 : 0);
  return static_cast<std::int32_t>(negative ? -v : v);
}

// The first bytes of a UTF-8 text that fit a string of the table (255),
// cut at a character boundary.
std::string fit(std::string s) {
  // The limit is 255 because the string table stores each length in a single byte.
  if (s.size() <= 255) return s;
  // Steps back while the first byte to be dropped is a continuation byte. If a three-byte
  // character fills bytes 254 to 256, s[255] is a continuation and s[254] is not, so the text is
  // cut to 254 bytes and the character goes as a whole.
  std::size_t n = 255;
  while (n > 0 && (static_cast<unsigned char>(s[n]) & 0xC0) == 0x80) --n;
  s.resize(n);
  return s;
}

// Returns the places in file order and appends their search keys to `postings`. Columns are taken
// by position, so a row with another column count is refused rather than read shifted.
std::vector<CityPlace> read_cities(const std::string& path, NameFold& fold, std::vector<Posting>& postings) {
  std::ifstream in(path, std::ios::binary);
  if (!in) fail(path, "cannot be read");
  std::vector<CityPlace> places;
  std::string line;
  std::size_t number = 0;
  while (std::getline(in, line)) {
    // Counted before blank lines are skipped, so the number in an error message matches the file.
    ++number;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty()) continue;
    const std::string where = path + ":" + std::to_string(number);
    std::vector<std::string> f = split(line, '\t');
    if (f.size() != 19) fail(where, std::to_string(f.size()) + " columns, not 19");
    if (f[8].size() != 2) fail(where, "country code \"" + f[8] + "\"");
    CityPlace p;
    p.lat_e5 = degrees_e5(f[4], where);
    p.lon_e5 = degrees_e5(f[5], where);
    p.population = f[14].empty() ? 0 : static_cast<std::uint32_t>(std::stoul(f[14]));
    p.name = fit(f[1]);
    p.admin1 = fit(f[10]);
    p.country = f[8];
    p.feature = f[7];
    // The index this place will get when it is pushed at the end of the loop body; nothing may be
    // pushed to `places` in between.
    const auto index = static_cast<std::uint32_t>(places.size());
    // Keys of the main and ASCII names first, so that a key that is both
    // stays a main one.
    std::set<std::string> seen;
    // A name that is not valid UTF-8, or whose key is empty, too long for the length byte or not
    // ASCII, is dropped without an error: the place stays in the output but cannot be found under
    // that name. `seen` is fresh for each row, so a place posts a key once, while different places
    // may share it.
    auto add = [&](const std::string& name, bool alternate) {
      if (name.empty() || !kestrin::is_valid_utf8(name)) return;
      std::string key = fold.key(name);
      if (key.empty() || key.size() > 255 || !kestrin::geocode::is_ascii_key(key)) return;
      if (!seen.insert(key).second) return;
      postings.push_back({p.country, key, index, alternate});
    };
    add(f[1], false);
    add(f[2], false);
    for (const std::string& alt : split(f[3], ',')) add(alt, true);
    // The move comes after the add calls because they still read p.country.
    places.push_back(std::move(p));
  }
  if (places.empty()) fail(path, "no places");
  return places;
}

// What a folded country name stands for. The lower rank wins when the same key is added twice.
struct CountryName {
  std::string code;
  int rank = 0;  // 0: a table of this folder, 1: an ISO name or code, 2: a short form of one
};

// Maps folded names to two-letter country codes, and relies on ranks rather than on reading order
// to settle clashes. A missing alpha_2 or alpha_3, or malformed JSON, throws and so ends the
// program.
std::map<std::string, CountryName> read_countries(const std::string& json_path, const std::string& names_path,
                                                  NameFold& fold) {
  std::ifstream in(json_path, std::ios::binary);
  if (!in) fail(json_path, "cannot be read");
  nlohmann::json doc = nlohmann::json::parse(in);
  std::map<std::string, CountryName> names;
  std::set<std::string> ambiguous;
  auto add = [&](const std::string& text, const std::string& code, int rank) {
    std::string key = fold.key(text);
    if (key.empty()) return;
    auto it = names.find(key);
    if (it == names.end()) {
      names[key] = {code, rank};
    } else if (rank < it->second.rank) {
      it->second = {code, rank};
    } else if (rank == it->second.rank && it->second.code != code) {
      // The first code stays in the map for now, because a later entry of a lower rank may still
      // replace it. The decision to drop the key is therefore made only after both sources have
      // been read.
      ambiguous.insert(key);
    }
  };
  for (const auto& c : doc.at("3166-1")) {
    const std::string code = c.at("alpha_2").get<std::string>();
    add(code, code, 1);
    add(c.at("alpha_3").get<std::string>(), code, 1);
    for (const char* field : {"name", "official_name", "common_name"}) {
      // Not each country carries all three name fields, so an absent one is skipped rather than
      // treated as an error.
      if (!c.contains(field)) continue;
      const std::string name = c.at(field).get<std::string>();
      add(name, code, 1);
      // "Iran, Islamic Republic of" is also "Iran".
      if (std::size_t comma = name.find(", "); comma != std::string::npos) add(name.substr(0, comma), code, 2);
    }
  }
  std::ifstream extra(names_path, std::ios::binary);
  if (!extra) fail(names_path, "cannot be read");
  std::string line;
  for (std::size_t number = 1; std::getline(extra, line); ++number) {
    if (line.empty() || line[0] == '#') continue;
    std::vector<std::string> f = split(line, '\t');
    if (f.size() != 2 || f[1].size() != 2) fail(names_path + ":" + std::to_string(number), "want NAME<TAB>CODE");
    // Rank 0 beats the ISO entries, so a row of this table overrides them even though it is read
    // last.
    add(f[0], f[1], 0);
  }
  // A short form that two countries share ("Korea", "Congo") names neither,
  // unless a table of this folder or an ISO name settles it.
  for (const std::string& key : ambiguous)
    if (names[key].rank == 2) names.erase(key);
  return names;
}

// (country, written) -> first-level code.
std::map<std::pair<std::string, std::string>, std::string> read_states(const std::vector<CityPlace>& places,
                                                                       const std::string& path) {
  // Seeded with the codes that the places themselves use: an admin1 of two or three capital
  // letters, such as "CA", maps to itself. Numeric codes get no such entry and are reachable only
  // through the table read below.
  std::map<std::pair<std::string, std::string>, std::string> states;
  for (const CityPlace& p : places) {
    const std::string& a = p.admin1;
    bool letters = a.size() >= 2 && a.size() <= 3 && std::all_of(a.begin(), a.end(), [](char c) { return c >= 'A' && c <= 'Z'; });
    if (letters) states[{p.country, a}] = a;
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) fail(path, "cannot be read");
  std::string line;
  for (std::size_t number = 1; std::getline(in, line); ++number) {
    if (line.empty() || line[0] == '#') continue;
    std::vector<std::string> f = split(line, '\t');
    // A written form may have at most four bytes, which fits the six-byte field that main gives
    // it.
    if (f.size() != 3 || f[0].size() != 2 || f[1].empty() || f[1].size() > 4)
      fail(path + ":" + std::to_string(number), "want COUNTRY<TAB>WRITTEN<TAB>CODE");
    // Plain assignment, so a table row replaces a code seeded from the places, and a later row
    // replaces an earlier one.
    states[{f[0], f[1]}] = f[2];
  }
  return states;
}

// Collects the strings of the output in one pool and hands out their offsets. Equal strings are
// stored once, so records that repeat a name or a code share one offset.
class Writer {
 public:
  // Offsets count from the start of the pool, not of the file. An entry is a length byte and then
  // the text without a terminator: "Paris" added first sits at 0 and takes 6 bytes, so the next
  // new string sits at 6. Callers must pass at most 255 bytes, or the length byte wraps.
  std::uint32_t string(const std::string& s) {
    auto it = offsets_.find(s);
    if (it != offsets_.end()) return it->second;
    auto at = static_cast<std::uint32_t>(strings_.size());
    strings_ += static_cast<char>(s.size());
    strings_ += s;
    offsets_.emplace(s, at);
    return at;
  }
  const std::string& strings() const { return strings_; }

 private:
  std::map<std::string, std::uint32_t> offsets_;
  std::string strings_;
};

// Writes the lowest byte first whatever the machine's own order: 0x01020304 becomes 04 03 02 01.
void put32(std::string& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
}

// Makes the field exactly `width` bytes: a shorter code is padded with zero bytes, a longer one is
// cut.
void put_code(std::string& out, const std::string& code, std::size_t width) {
  std::string c = code;
  c.resize(width, '\0');
  out += c;
}

// Capitals: the most populous seat of government (PPLC and its kin), else
// the most populous first-level seat, else the most populous place.
std::map<std::string, std::uint32_t> capitals(const std::vector<CityPlace>& places) {
  std::map<std::string, std::pair<std::tuple<int, std::uint32_t>, std::uint32_t>> best;
  for (std::uint32_t i = 0; i < places.size(); ++i) {
    const CityPlace& p = places[i];
    int rank = p.feature == "PPLC" ? 2 : p.feature == "PPLA" ? 1 : 0;
    // Tuples compare rank first, so a PPLC of 1,000 people beats a PPLA of a million. The strict
    // comparison below keeps the earlier row on a full tie.
    auto score = std::make_tuple(rank, p.population);
    auto it = best.find(p.country);
    if (it == best.end() || score > it->second.first) best[p.country] = {score, i};
  }
  std::map<std::string, std::uint32_t> out;
  for (const auto& [code, b] : best) out[code] = b.second;
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 6) {
    std::cerr << "usage: make_gazetteer CITIES.txt ISO_3166-1.json COUNTRY_NAMES.tsv STATE_CODES.tsv OUT\n";
    return 1;
  }
  try {
    NameFold fold;
    std::vector<Posting> postings;
    // Must run first: it fills `postings`, and the states and capitals are derived from its
    // places.
    std::vector<CityPlace> places = read_cities(argv[1], fold, postings);
    auto countries = read_countries(argv[2], argv[3], fold);
    auto states = read_states(places, argv[4]);
    auto capital = capitals(places);

    // Brings equal (country, key) pairs together, as the run building below requires, and puts the
    // most populous place first in each run. On equal population a main name precedes an alternate
    // one. The place index settles what remains, so the order, and with it the output, does not
    // depend on how std::sort treats ties.
    std::sort(postings.begin(), postings.end(), [&](const Posting& a, const Posting& b) {
      if (int c = a.country.compare(b.country); c != 0) return c < 0;
      if (int c = a.key.compare(b.key); c != 0) return c < 0;
      if (places[a.place].population != places[b.place].population)
        return places[a.place].population > places[b.place].population;
      if (a.alternate != b.alternate) return !a.alternate;
      return a.place < b.place;
    });

    Writer w;
    // Each block is built separately because the string pool keeps growing until the last one is
    // done, and the header needs the final counts.
    std::string place_bytes, key_bytes, posting_bytes, country_bytes, state_bytes;
    for (const CityPlace& p : places) {
      // Negative coordinates are stored as their two's complement bits, so a reader has to convert
      // back to a signed 32-bit value.
      put32(place_bytes, static_cast<std::uint32_t>(p.lat_e5));
      put32(place_bytes, static_cast<std::uint32_t>(p.lon_e5));
      put32(place_bytes, p.population);
      put32(place_bytes, w.string(p.name));
      put32(place_bytes, w.string(p.admin1));
      put_code(place_bytes, p.country, 4);
    }
    std::uint32_t keys = 0;
    for (std::size_t i = 0; i < postings.size(); ++i) {
      const Posting& p = postings[i];
      // A key record is written only where a new (country, key) pair starts, and holds the index
      // of its first posting. With keys A, A, B the records hold 0 and 2.
      if (i == 0 || p.country != postings[i - 1].country || p.key != postings[i - 1].key) {
        put_code(key_bytes, p.country, 4);
        put32(key_bytes, w.string(p.key));
        put32(key_bytes, static_cast<std::uint32_t>(i));
        ++keys;
      }
      // The index and the flag share one word, so place indexes must leave kAlternateBit clear.
      put32(posting_bytes, p.place | (p.alternate ? format::kAlternateBit : 0));
    }
    // A closing record whose index is the number of postings, so that the last key's run also ends
    // where the next record begins: in the A, A, B case it holds 3. It is not counted in `keys`,
    // so the block has one record more than the header says.
    put_code(key_bytes, "", 4);
    put32(key_bytes, 0);
    put32(key_bytes, static_cast<std::uint32_t>(postings.size()));
    for (const auto& [key, name] : countries) {  // std::map: sorted by folded name
      put32(country_bytes, w.string(key));
      auto c = capital.find(name.code);
      // A listed country without a row in the cities table has no capital entry and gets kNoPlace.
      put32(country_bytes, c == capital.end() ? format::kNoPlace : c->second);
      put_code(country_bytes, name.code, 4);
    }
    // The map yields the states sorted by country and then by written form.
    for (const auto& [where, code] : states) {
      put_code(state_bytes, where.first, 2);
      put_code(state_bytes, where.second, 6);
      put32(state_bytes, w.string(code));
    }
    // Taken only now, after the last call of w.string. The padding below is included in the size
    // that the header gives.
    std::string strings = w.strings();
    while (strings.size() % 4 != 0) strings += '\0';

    std::string out(format::kMagic, 4);
    put32(out, format::kVersion);
    // The counts come in the same order as the blocks appended below. The blocks carry no markers
    // of their own, so a change to one order must be made in the other.
    for (std::size_t n : {places.size(), std::size_t{keys}, postings.size(), countries.size(), states.size(), strings.size()})
      put32(out, static_cast<std::uint32_t>(n));
    out += place_bytes + key_bytes + posting_bytes + country_bytes + state_bytes + strings;

    // Written beside the target and renamed at the end, so a failed write does not leave a partial
    // file under the final name.
    const std::string tmp = std::string(argv[5]) + ".tmp";
    std::ofstream file(tmp, std::ios::binary | std::ios::trunc);
    file.write(out.data(), static_cast<std::streamsize>(out.size()));
    // Closed before the check, because an error in flushing the last buffered bytes shows in the
    // stream state only then.
    file.close();
    if (!file || std::rename(tmp.c_str(), argv[5]) != 0) throw std::runtime_error(std::string(argv[5]) + ": cannot be written");
    std::cout << "gazetteer: " << places.size() << " places, " << keys << " names, " << countries.size()
              << " country names, " << out.size() << " bytes\n";
  } catch (const std::exception& e) {
    std::cerr << "make_gazetteer: " << e.what() << "\n";
    return 1;
  }
  return 0;
}
