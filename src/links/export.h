// The export of the link matrix: coocc.dbf's diagonal set to 0 in the table
// itself, then every record written as one row of comma-separated cell texts
// to coocc.txt.
//
// Area 1 gets coocc.dbf. Record k gets 0 in field number k, for every record
// in record order; a record beyond the last field has no field k, and the
// store into the field of the empty name is reported by the table layer
// ("Error BASE/1003  Variable does not exist: "). Then temp.txt is removed
// and opened as the spool, spooling on; one output line per record: the
// default text form of each cell without blanks on either side, joined by
// single commas; then one empty output line; the spool is closed, spooling
// off, area 1 closed, and temp.txt copied out to coocc.txt: the rows each
// ended by CR LF. A field that does not hold a number stops the run with
// "Error BASE/1099  Argument error: STR" (Quit only).
//
// Entry: no table open, spooling off. Exit: coocc.dbf open again in area 1,
// which is selected, at its first record; spooling off, no spool open.
#pragma once

#include "run/stages.h"  // export_links
