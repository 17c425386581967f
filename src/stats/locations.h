// The location table geo.dbf, built from geo2.txt in two halves.
//
// First half (area 1 selected; whatever it holds is closed): temp.dbf is
// removed and made anew as a structure table holding the three structure
// records of geo2.dbf; geo2.dbf is created from it and takes every line of
// geo2.txt by the delimited append; temp.dbf is opened again and gets the
// thirteen further records; geo.dbf is created from it, empty, and left open
// and current in area 1.
//
// Second half: geo2.txt is appended to geo.dbf (fields a line does not reach
// hold 0); records whose trimmed WORD begins with "name" (the geocoder's
// column header) and records with LATIT and LONGIT both 0 are marked and
// packed away; in every WORD the text from the first ", Israel" on becomes
// ", IL". Left at record 1 (or the end position), no index, no filter, no
// mark, area 1 current, areas 2 and 3 empty.
//
// A geo2.txt that cannot be opened is the delimited append's open error.
#pragma once

#include "run/context.h"

namespace kestrin {

void build_locations_first_half(Run& run);
void build_locations_second_half(Run& run);

}  // namespace kestrin
