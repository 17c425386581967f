// The locations of words.dbf with their counts, in the order of words.dbf:
// by the bytes of the name (unsigned), which is also the order of kestrin's
// index on WORD, so record numbers and variable names follow the names.
//
// - links: the location's links (WORDCOUNT);
// - patents: the distinct patents among them (PATCOUNT);
// - fractional: the fractional count (FWORDCOUNT), fractional_count.h;
// - pair: the coordinates ("lat,lon") met most often among its links, the
//   one met first among equals; empty when none of its links has any.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "import/patent_links.h"

namespace kestrin::import {

struct LocationCount {
  std::uint32_t location = 0;  // number in PatentLinks::locations()
  std::uint64_t links = 0;
  std::uint64_t patents = 0;
  std::string fractional;
  std::uint32_t pair = kNoPair;
};

std::vector<LocationCount> count_locations(const PatentLinks& data);

}  // namespace kestrin::import
