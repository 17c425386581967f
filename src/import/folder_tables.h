// The files an import leaves in its folder, and their writing.
//
//   ti.dbf     PATNR C, NR C ("n" + record number), TC N: one record per
//              patent, in patent order
//   temp2.dbf  PATNR C, NR C (the patent's NR), CITY C (the whole location
//              name), STATE C, COUNTRY C: one record per link, in row order
//   words.dbf  WORD C, VARNAME C ("v" + record number), FWORDCOUNT N(w,5),
//              PATCOUNT N, WORDCOUNT N: one record per location, in the
//              order of location_counts.h
//   geo.txt    when there is one: the bytes of geo_text.h
//
// Each field of the tables is as wide as its widest value (at least 1).
// All is UTF-8.
//
// Contract:
// - check_folder throws ImportError when any file to be written, or a link
//   matrix coocc.dbf (which belongs to the tables replaced), is already in
//   the folder and `force` is not given; the message lists them.
// - write_folder writes every file beside its name ("ti.dbf.new") and only
//   when all are whole renames them over their names, then (with force)
//   removes coocc.dbf. A failure throws ImportError naming the file and the
//   system's reason, and leaves the folder's files as they were (the new
//   files removed).
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "import/location_counts.h"
#include "import/patent_links.h"

namespace kestrin::import {

// The names write_folder writes, in this order.
std::vector<std::string> output_names(bool with_geo);

void check_folder(const std::filesystem::path& folder, bool with_geo, bool force);

// `geo`: the bytes of geo.txt, or nullptr for none. Returns true when it
// removed a coocc.dbf.
bool write_folder(const std::filesystem::path& folder, const PatentLinks& data,
                  const std::vector<LocationCount>& locations, const std::string* geo);

}  // namespace kestrin::import
