// The network layer: network.txt, one pair of trackpoint lines for every two
// locations whose cell in the link matrix is positive, and its append to the
// four layer files.
//
// network_layer: network.txt is opened as the spool (not removed first),
// spooling on, one empty output line. Area 1: coocc.dbf. Area 2: words.dbf,
// VARNAME := "v" + record number in every record, word3.ntx on WORD. Area 3:
// geo.dbf, word2.ntx on WORD (name order), related into area 2 by WORD.
// A location's row and column are those of its variable name; a location
// with no words.dbf record or a number beyond the link matrix has no row,
// and a link matrix without the column of its name reads 0 there.
// For every location L with a row, in name order, and every location M from
// L on in name order that has a row and a positive cell (row of M, column of
// L), in name order of M, the pair
//   T,<lat L>,<lon L>,<short L>---<short M>,weight = <cell>,,,<size>,
//   T,<lat M>,<lon M>,<short L>---<short M>,weight = <cell>,,,<size>,1
// and an empty output line. Short name: the name without trailing blanks, up
// to its first ", " (empty without one). Size: LOG(cell + 1), 2 decimals.
// Locations without a row are passed over; they end no one's pairs.
// The link matrix is read into memory once, keeping its positive cells by
// column, so the cost follows the pairs written plus the sorting. With
// console echo off, the pairs of a run of locations are laid out side by
// side on the cores and spooled in name order: the same bytes.
// Then the spool is closed and spooling switched off.
//
// Entry: ti.dbf open in area 1 (closed by the open of coocc.dbf), areas 2
// and 3 empty, spooling off. Exit: coocc.dbf, words.dbf (word3.ntx) and
// geo.dbf (word2.ntx, the relation) open in areas 1 to 3, area 3 selected
// at its end; network.txt closed; spooling off.
//
// append_network: "copy ztest.txt+network.txt ztest.txt", then the same for
// iztest.txt, patents.txt and ipatents.txt, each through the program's own
// copy command (text/copy_command.h), each finished before the next; a
// failure is reported there and the layer file keeps its bytes.
#pragma once

#include <string>
#include <string_view>

#include "run/stages.h"  // network_layer, append_network

namespace kestrin {

// The part of a location name before its first ", ", trailing blanks
// removed first; empty when there is none. "Lakeside, US" gives Lakeside.
std::string short_name(std::string_view word);

}  // namespace kestrin
