// COOCC, the link matrix generation: from the patents (ti.dbf), the
// patent-location links (temp2.dbf) and the location names (words.dbf) it
// builds the occurrence matrix matrix.dbf (one N(6) field V1..Vn per
// location, one record per patent, every cell written, zeros included) and
// the link matrix coocc.dbf (n x n; cell (i, Vj), i != j, is the sum over all
// patents of their counts in i times their counts in j; the diagonal blank).
//
// On the way it rewrites NR of ti.dbf ("n" + record number) and of temp2.dbf
// (the NR of the link's patent, blank when its PATNR is not in ti.dbf), and
// VARNAME of words.dbf ("v" + record number); it leaves temp.dbf holding the
// structure of coocc.dbf and the indexes patnr1.ntx, patnr2.ntx, words.ntx
// and nr.ntx.
//
// Before any table is changed, NR of ti.dbf and temp2.dbf and VARNAME of
// words.dbf must be character fields wide enough for every number text;
// otherwise "Error KESTRIN/1  Field NR too narrow: ti.dbf" (or KESTRIN/2
// "... not character ...") with the single choice Quit, and nothing changes.
//
// coocc.dbf appears only complete: it is built as cooccnew.dbf and renamed
// once every record is written, so an interrupted generation leaves none.
//
// Entry: all tables closed, area 1 current. Exit: the same.
// In the error report, "Called from COOCC(n)" gives the step in progress:
// 1-8 numbering the patents, 9-13 naming the locations and creating
// matrix.dbf, 17-18 counting the links, 14 writing matrix.dbf's records,
// 19 closing, 20-23 building coocc.dbf.
#pragma once

#include "run/stages.h"  // generate_links
