// Counts and percentile ranks of the location table.
//
// Entry: the location table geo.dbf open and current in work area 1, at
// record 1, no index, no filter; areas 2 and 3 empty.
//
// Counts: words.dbf is opened in area 2 and indexed on WORD (word.ntx). Every
// location takes FWORDCOUNT, PATCOUNT and WORDCOUNT of the first words.dbf
// record in WORD order whose name begins with the location's trimmed name
// (so Paris, FR finds Paris, FR before Paris, FRANCE) into its WORDCOUNT,
// PATCOUNT and IWORDC; a name found nowhere gives 0 in all three. An empty
// name matches no name and gives 0 too.
//
// Ranks, over the locations with PATCOUNT >= VSIZE (the size filter): with n
// such locations, PERCENTILE := (those with a strictly smaller stored
// WORDCOUNT) * 100 / n, and IPERC the same on IWORDC, stored with 3
// decimals. Equal stored counts get equal ranks; the others keep their 0.
// The counts are sorted once and searched per location.
//
// Exit: area 1 current, the location table with the size filter set, no
// index, at its end position; words.dbf in area 2 with word.ntx controlling.
#pragma once

#include <cstdint>
#include <vector>

#include "base/numeric.h"
#include "run/context.h"

namespace kestrin {

// A set of stored counts, sorted once: how many of them are strictly smaller
// than a given count.
class CountsBelow {
 public:
  explicit CountsBelow(std::vector<Numeric> counts);
  std::int64_t below(const Numeric& count) const;
  std::int64_t size() const { return static_cast<std::int64_t>(sorted_.size()); }

 private:
  std::vector<Numeric> sorted_;
};

void counts_and_ranks(Run& run);

}  // namespace kestrin
