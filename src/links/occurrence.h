// The occurrence matrix matrix.dbf: how many links of each patent fall in
// each location.
//
// Names the locations (VARNAME := "v" + record number in words.dbf), writes
// the structure of matrix.dbf to temp.dbf (one record per location: the
// variable name, "n", 6, blank decimals), builds words.ntx on WORD, creates
// matrix.dbf (fields V1..Vn; more than 2046 stops the run with
// "Error DBFNTX/1021  Create error: matrix"), builds nr.ntx on temp2.dbf's NR
// and walks the links in NR order: the patent of a link is the number in its
// NR text after the "n" (blank or beyond ti.dbf: counted nowhere); its
// location is the first words.dbf name in WORD order that begins with the
// link's location name (none: counted nowhere). Every record of matrix.dbf
// is then appended whole, in one write, every cell written ("     0" for no
// link). Counts are held per patent as lists of non-zero cells only.
//
// Work areas: 1 temp2.dbf, 2 words.dbf, 3 temp.dbf then matrix.dbf; all
// closed at the end.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "run/context.h"

namespace kestrin {

struct OccurrenceCell {
  int location = 0;         // 0-based field number in matrix.dbf
  std::int64_t count = 0;   // the cell's value as stored (> 0)
};

struct Occurrences {
  int locations = 0;  // fields of matrix.dbf
  // One list per matrix.dbf record, in record order; cells by location.
  std::vector<std::vector<OccurrenceCell>> patents;
};

// The location name of a link: CITY, then (when TRIM(STATE) > " ") a blank
// and STATE, then ", " and COUNTRY, each without trailing blanks.
std::string link_location_name(std::string_view city, std::string_view state, std::string_view country);
// The same name into `name`, whose room is used again.
void link_location_name_to(std::string& name, std::string_view city, std::string_view state,
                           std::string_view country);

Occurrences build_occurrence_matrix(Run& run, std::uint32_t patents);

}  // namespace kestrin
