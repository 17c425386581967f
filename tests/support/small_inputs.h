// The small input folder of the end-to-end tests: geo.txt, ti.dbf,
// temp2.dbf, words.dbf, and a link matrix as another program leaves it.
#pragma once

#include <filesystem>

namespace kestrin::test {

// Five towns with patents, one without, one the geocoder could not find.
// CITY of temp2.dbf comes in both forms the tool chain knows: the whole
// location name (which the z-test matches) and the bare place (from which
// the link generation builds the name with STATE and COUNTRY).
void write_inputs(const std::filesystem::path& dir);
// coocc.dbf of 6 x 6 cells with a diagonal of its own, which a run sets to 0.
void write_link_matrix(const std::filesystem::path& dir);

}  // namespace kestrin::test
