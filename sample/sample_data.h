// Sample input folders: geo.txt, ti.dbf, temp2.dbf, words.dbf (and coocc.dbf) that agree
// with each other as the output of the earlier tools of the chain would.
//
// Towns come from towns.tsv (real names and coordinates); when more towns
// are asked for than it holds, the rest get made-up names and places.
// Patents have one to four links (or, when a number of links is given,
// exactly that many: several per patent and at least one per town), town
// sizes and citation counts are skewed, and the counts of words.dbf are
// derived from the links:
//   PATCOUNT   = patents with at least one link in the town,
//   WORDCOUNT  = links in the town,
//   FWORDCOUNT = sum over those links of 1 / (links of the patent).
// Everything follows from the seed: the same shape gives the same bytes.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

namespace kestrin::sample {

struct Shape {
  int towns = 0;          // locations in words.dbf; 0 = every town of towns.tsv
  int patents = 600;      // records of ti.dbf
  int geo_extra = 0;      // further geocoded places in geo.txt that no patent names
  // Records of temp2.dbf; 0 = one to four per patent at random, so that some
  // towns may have none. Otherwise at least the number of patents and of towns.
  int links = 0;
  std::uint64_t seed = 1;
  // CITY of temp2.dbf: the whole location name ("Chicago IL, US"), which the
  // z-test matches against the location table, or only the place
  // ("Chicago"), from which the link matrix generation builds the name.
  bool city_is_full_name = true;
  // Also write coocc.dbf, as the sibling program tandrel.exe leaves it:
  // one N(6) field and one record per words.dbf record, the link weights
  // off the diagonal and each town's link count on it.
  bool link_matrix = true;
  std::filesystem::path town_list;  // towns.tsv
};

struct Written {
  int towns = 0;
  int patents = 0;
  int links = 0;
  int geo_lines = 0;
};

// Writes the four input files into `dir` (which must exist); throws
// std::runtime_error when a file cannot be written.
Written write_sample(const std::filesystem::path& dir, const Shape& shape);

}  // namespace kestrin::sample
