/*
 * Turns a list of location names into the bytes of geo.txt and a report on those not matched
 * exactly. geocode_names builds one Matcher for the whole list, so the characters it has folded
 * stay cached from name to name, and adds a line, a result and a count for each new name. report
 * works afterwards from those results and counts and looks nothing up again.
 */
#include "geocode/geocode.h"

#include <unordered_set>

#include "text/text_encoding.h"

namespace kestrin::geocode {

namespace {

// Degrees from units of 1e-5, with five decimals: -12241942 -> "-122.41942".
std::string degrees(std::int32_t e5) {
  // Widened to 64 bits first, since the lowest 32-bit value has no positive counterpart. The sign
  // is written apart because the whole degrees may be 0: -50000 gives "-0.50000".
  std::int64_t v = e5;
  std::string out = v < 0 ? "-" : "";
  if (v < 0) v = -v;
  std::string fraction = std::to_string(v % 100000);
  // The zeros restore what the remainder loses: 5 gives "0.00005".
  out += std::to_string(v / 100000) + "." + std::string(5 - fraction.size(), '0') + fraction;
  return out;
}

bool writable(const std::string& name) { return name.find_first_of("\"\r\n") == std::string::npos; }

std::string count(std::size_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

}  // namespace

std::string geo_line(const std::string& name, const Match& match) {
  if (match.outcome == Outcome::not_found) return ",,\"" + name + "\"";
  return degrees(match.place.lat_e5) + "," + degrees(match.place.lon_e5) + ",\"" + name + "\"";
}

Geocoded geocode_names(const std::vector<std::string>& names, const Gazetteer& gazetteer) {
  Geocoded out;
  Matcher matcher(gazetteer);
  std::unordered_set<std::string> seen;
  out.text = "latitude,longitude,name\r\n";
  for (std::string name : names) {
    while (!name.empty() && name.back() == ' ') name.pop_back();
    // Compared after the blanks are dropped, byte for byte: "Paris" and "Paris  " are one name,
    // while "PARIS" gets a line of its own.
    if (!seen.insert(name).second) {
      ++out.repeated;
      continue;
    }
    Match m = writable(name) ? matcher.match(name)
                             : Match{Outcome::not_found, {}, "holds a double quote or a line break, which geo.txt cannot hold"};
    (m.outcome == Outcome::matched ? out.matched : m.outcome == Outcome::approximate ? out.approximate : out.not_found) += 1;
    // Must come before the next line, which moves the name and the match away.
    out.text += geo_line(name, m) + "\r\n";
    out.results.push_back({std::move(name), std::move(m)});
  }
  return out;
}

std::string report(const Geocoded& g) {
  std::string out;
  for (const NameResult& r : g.results) {
    if (r.match.outcome == Outcome::matched) continue;
    out += r.match.outcome == Outcome::approximate ? "approximate: \"" : "not found: \"";
    // The name is held in the bytes given, perhaps Windows-1252, so it is converted to stand in
    // one encoding with the note.
    out += to_utf8(r.name) + "\": " + r.match.note;
    if (r.match.outcome == Outcome::approximate)
      out += " (" + std::string(r.match.place.name) + ", " + std::string(r.match.place.country) + ")";
    out += "\n";
  }
  // The three counts add up to the number of results; repeated names have no result and are
  // counted apart.
  out += count(g.results.size(), "name", "names") + ": " + std::to_string(g.matched) + " matched, " +
         std::to_string(g.approximate) + " approximate, " + std::to_string(g.not_found) + " not found";
  if (g.repeated > 0) out += "; " + count(g.repeated, "name", "names") + " given again, written once";
  out += "\n";
  return out;
}

}  // namespace kestrin::geocode
