// What the warnings of the run's summary show beyond the stages' counts,
// looked up after the run in the tables it left, and only where a warning
// needs it (run/summary.h):
//   - no location found in words.dbf: the names of the first locations of
//     geo.dbf and of the first records of words.dbf;
//   - no link matched a location: how many links of temp2.dbf have a
//     name built from CITY, STATE and COUNTRY (as the link generation builds
//     it) that is exactly a location's name.
// The tables are only read: nothing is written, and a table that cannot be
// opened leaves its part out.
#pragma once

#include <filesystem>

#include "run/summary.h"

namespace kestrin {

void look_into_warnings(RunSummary& summary, const std::filesystem::path& dir);

}  // namespace kestrin
