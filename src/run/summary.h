// What a run read and wrote, counted by the stages as they go (Run::summary),
// and the short report kestrin prints on standard error after the run: the
// figures, then a warning for each input that certainly makes a layer
// meaningless. Nothing here changes a file or the run's course.
//
// A figure the run did not reach stays unset and is left out of the report.
// The warnings, each given once, in this order:
//   - geo.txt missing, not a file, or without a line that gives a location
//     with coordinates;
//   - not one location of geo.txt found in words.dbf (with the first names
//     of each side);
//   - NR blank in every record of ti.dbf or of temp2.dbf at the z-test;
//   - not one link matched a location in the z-test (with how many would
//     when their names are built from CITY, STATE and COUNTRY);
//   - a link matrix, but not one track pair in network.txt.
// A warning that follows from one before it is not given: without a
// location only the first can be; without a location found in words.dbf
// (no location has a count, so none is tested) not those after the second.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace kestrin {

struct RunSummary {
  enum class GeoFile { Unknown, Missing, NotAFile, Read };

  // geo.txt and the location table built from it.
  GeoFile geo = GeoFile::Unknown;
  std::optional<std::uint64_t> geo_lines;      // lines loaded (records before the cleaning)
  std::uint64_t geo_header_lines = 0;          // left out as the geocoder's header ("name ...")
  std::uint64_t geo_without_coordinates = 0;   // left out: both coordinates 0 or missing
  std::optional<std::uint64_t> locations;      // with coordinates: the location table

  // words.dbf and the counts.
  std::optional<std::uint64_t> words;           // records of words.dbf
  std::optional<std::uint64_t> found_in_words;  // locations whose name words.dbf holds

  // The z-test's inputs (its first pass).
  std::optional<std::uint64_t> patents;         // records of ti.dbf
  std::optional<std::uint64_t> links;           // records of temp2.dbf
  std::optional<std::uint64_t> matched_links;   // links whose CITY is a location's name
  bool patents_nr_blank = false;                // NR blank in every record of ti.dbf
  bool links_nr_blank = false;                  // NR blank in every record of temp2.dbf

  // What was written.
  std::vector<std::pair<std::string, std::uint64_t>> layers;  // layer file, towns written
  bool links_generated = false;
  std::optional<std::uint64_t> matrix_rows;     // rows of coocc.txt (records of coocc.dbf)
  std::optional<std::uint64_t> track_pairs;     // pairs of lines in network.txt

  // Found after the run, for the warnings only (see run/checks.h).
  std::vector<std::string> first_locations;     // names of the first locations
  std::vector<std::string> first_words;         // names of the first words.dbf records
  std::optional<std::uint64_t> built_name_matches;  // links whose CITY, STATE, COUNTRY name a location
};

// The report: lines of text, each ending in "\n".
std::string summary_text(const RunSummary& s);

// The warnings alone, one text each (without "kestrin: warning: ").
std::vector<std::string> summary_warnings(const RunSummary& s);

}  // namespace kestrin
