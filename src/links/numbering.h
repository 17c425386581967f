// The number texts of patents ("n7") and locations ("v12"), and numbering
// the patents and copying their numbers to the links.
//
// ti.dbf (area 1): NR := "n" + record number in every record; patnr1.ntx on
// PATNR becomes its order. temp2.dbf (area 2): patnr2.ntx on PATNR, related
// into area 1 by PATNR; NR of every link := NR of the first ti.dbf record in
// PATNR order with that PATNR (blank when there is none). Then all tables
// are closed. Returns the number of patents (ti.dbf's record count).
#pragma once

#include <cstdint>
#include <string>

#include "run/context.h"

namespace kestrin {

// "n" + the record number: 7 gives n7.
std::string patent_number_text(std::uint32_t recno);
// The variable name of a location: "v" + its words.dbf record number (v12);
// it names the location's field in both matrices and its link matrix row.
std::string variable_name(std::uint32_t recno);

std::uint32_t number_patents(Run& run);

}  // namespace kestrin
