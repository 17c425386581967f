// One import, from the options to the files in the folder.
//
// Reads PATENTS (when given) and LINKS, each in its encoding and with its
// separator, gathers the patents and links, counts the locations, makes
// geo.txt (from the coordinates of LINKS, or with --geocode from the
// gazetteer: geo_text.h), checks the folder, takes the folder's run lock (so
// that no kestrin run works there meanwhile) and writes the files. Fatal
// failures throw ImportError before any file of the folder is replaced.
//
// The report (for standard error) lists the bad rows, the first
// kShownBadRows of them and then how many more, and a summary: rows read
// and left out per file, patents, links and locations written, where the
// citation counts came from, and geo.txt's locations with and without
// coordinates (with --geocode the geocoder's report, each line after
// "geocode: "); then notes on what kestrin cannot hold (more locations than
// a link matrix has fields, counts beyond its location table's fields).
#pragma once

#include <cstddef>
#include <string>

#include "import/options.h"

namespace kestrin::import {

inline constexpr std::size_t kShownBadRows = 20;

struct ImportOutcome {
  std::string report;         // lines for standard error, each ending "\n"
  std::size_t left_out = 0;   // rows left out in all
  std::size_t not_found = 0;  // --geocode: locations the gazetteer does not hold
};

ImportOutcome run_import(const Options& options);

}  // namespace kestrin::import
