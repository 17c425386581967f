/*
 * Turns the counters of a run into a report: what was read, what was written, then the warnings.
 * summary_text builds the figures row by row and takes the warnings from summary_warnings, which
 * goes from geo.txt towards network.txt and returns early once a finding makes the later ones mere
 * consequences. An unset figure means that the run did not get that far and is not the same as 0,
 * so the optionals are tested, or given a default, before they are read.
 */
#include "run/summary.h"

#include <cstdio>

namespace kestrin {

namespace {

std::string number(std::uint64_t n) { return std::to_string(n); }

// The number 1 alone takes the singular: 1 gives "1 town", 0 gives "0 towns".
std::string counted(std::uint64_t n, const char* one, const char* many) {
  return number(n) + " " + (n == 1 ? one : many);
}

// A name from a table, quoted; control bytes shown as \xNN so that they
// cannot act on the terminal.
std::string quoted(const std::string& name) {
  std::string q = "\"";
  // Read as unsigned char because a plain char may be signed: a byte such as 0xE9 would then be
  // negative, pass for a control byte and be escaped. Here it is kept as it is.
  for (unsigned char c : name) {
    if (c < 0x20 || c == 0x7F) {
      // Room for four characters and the ending zero: the byte 0x1B becomes \x1B.
      char hex[5];
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      q += hex;
    } else {
      q += static_cast<char>(c);
    }
  }
  return q + "\"";
}

std::string quoted_list(const std::vector<std::string>& names) {
  std::string l;
  for (const std::string& n : names) {
    // The list is empty only before the first name, since even an empty name gives two quotes; so
    // commas stand between names only.
    if (!l.empty()) l += ", ";
    l += quoted(n);
  }
  return l;
}

// "  geo.txt     text\n": the file in a column of its own.
void row(std::string& out, const std::string& file, const std::string& text) {
  std::string r = "  " + file;
  // "geo.txt" takes 9 characters with its indent and is padded to 15. A name of 13 characters or
  // more already fills the column and gets one blank, so that it never touches the text.
  if (r.size() < 15) r.resize(15, ' ');
  else r += ' ';
  out += r + text + "\n";
}

// False for an unset count as well as for 0.
bool has_locations(const RunSummary& s) { return s.locations && *s.locations > 0; }

}  // namespace

std::vector<std::string> summary_warnings(const RunSummary& s) {
  std::vector<std::string> w;
  switch (s.geo) {
    case RunSummary::GeoFile::Missing:
      w.push_back("there is no geo.txt in this folder, so no town is on any layer (the name is geo.txt, in small "
                  "letters; docs/inputs.md)");
      break;
    case RunSummary::GeoFile::NotAFile:
      w.push_back("geo.txt is not a file that can be read, so no town is on any layer (docs/inputs.md)");
      break;
    case RunSummary::GeoFile::Read:
      // An unset count gives no warning here: the file was read, but its locations were not
      // counted.
      if (s.locations && *s.locations == 0)
        w.push_back("no line of geo.txt gives a location with coordinates (" +
                    counted(s.geo_lines.value_or(0), "line", "lines") +
                    " read), so every layer is empty (docs/inputs.md shows the lines it reads)");
      break;
    case RunSummary::GeoFile::Unknown:
      break;
  }
  if (!has_locations(s)) return w;

  if (s.found_in_words && *s.found_in_words == 0) {
    // An empty words.dbf explains the missing names by itself; names of both sides are shown only
    // when there are records to compare.
    if (s.words && *s.words == 0) {
      w.push_back("words.dbf holds no record, so every town has the count 0 and no layer shows one");
    } else {
      std::string t = "not one location of geo.txt is in words.dbf, so every town has the count 0 and no layer "
                      "shows one";
      if (!s.first_locations.empty()) t += "; geo.txt names " + quoted_list(s.first_locations);
      if (!s.first_words.empty()) t += "; words.dbf names " + quoted_list(s.first_words);
      t += "; the names must agree byte for byte (docs/inputs.md)";
      w.push_back(t);
    }
  }
  // Without a count no location is tested: the links' warnings would add nothing.
  if (s.found_in_words && *s.found_in_words == 0) return w;
  // The tables are tested one by one, so two warnings come out when NR is blank in both.
  for (const auto& [blank, table] : {std::pair{s.patents_nr_blank, "ti.dbf"}, {s.links_nr_blank, "temp2.dbf"}}) {
    if (!blank) continue;
    w.push_back(std::string("NR is blank in every record of ") + table +
                ", so the z-test finds the patent of no link and ztest.txt and iztest.txt are meaningless; "
                "kestrin fills NR when it generates the links (docs/inputs.md)");
  }
  // Tested before the matches: without links there can be no match either, and the warning below
  // would wrongly blame the names in CITY.
  if (s.links && *s.links == 0) {
    w.push_back("temp2.dbf holds no link, so ztest.txt and iztest.txt are meaningless");
  } else if (s.links && s.matched_links && *s.matched_links == 0) {
    std::string t = "not one link of temp2.dbf matched a location in the z-test, so ztest.txt and iztest.txt are "
                    "meaningless: CITY must hold the whole location name, such as \"Munich, DE\"";
    // Also added when the count is 0, which tells the reader that the built names would not help
    // either.
    if (s.built_name_matches)
      t += "; " + counted(*s.built_name_matches, "link would match", "links would match") +
           " with the names built from CITY, STATE and COUNTRY";
    t += " (docs/inputs.md)";
    w.push_back(t);
  }
  if (s.track_pairs && *s.track_pairs == 0)
    w.push_back("there is a link matrix, but network.txt holds not one track pair: no two towns of geo.txt are "
                "linked in coocc.dbf (docs/inputs.md)");
  return w;
}

std::string summary_text(const RunSummary& s) {
  std::string out = "kestrin read:\n";
  switch (s.geo) {
    case RunSummary::GeoFile::Missing: row(out, "geo.txt", "missing"); break;
    case RunSummary::GeoFile::NotAFile: row(out, "geo.txt", "not a file"); break;
    case RunSummary::GeoFile::Read:
      if (s.locations)
        row(out, "geo.txt", counted(*s.locations, "location", "locations") + " with coordinates, " +
                                number(s.geo_without_coordinates) + " without");
      break;
    case RunSummary::GeoFile::Unknown: break;
  }
  if (s.words) {
    std::string t = counted(*s.words, "name", "names");
    if (s.found_in_words) t += "; " + number(*s.found_in_words) + " of the locations found there";
    row(out, "words.dbf", t);
  }
  if (s.patents) row(out, "ti.dbf", counted(*s.patents, "patent", "patents"));
  if (s.links) {
    std::string t = counted(*s.links, "link", "links");
    if (s.matched_links) t += "; " + number(*s.matched_links) + " matched a location";
    row(out, "temp2.dbf", t);
  }
  out += "kestrin wrote:\n";
  for (const auto& [file, towns] : s.layers) row(out, file, counted(towns, "town", "towns"));
  if (s.matrix_rows)
    row(out, "coocc.txt",
        counted(*s.matrix_rows, "row", "rows") + (s.links_generated ? " (links generated)" : " (link matrix given)"));
  if (s.track_pairs) row(out, "network.txt", counted(*s.track_pairs, "track pair", "track pairs"));
  for (const std::string& w : summary_warnings(s)) out += "kestrin: warning: " + w + "\n";
  return out;
}

}  // namespace kestrin
