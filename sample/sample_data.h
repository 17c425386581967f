// Sample input folders: geo.txt, ti.dbf, temp2.dbf and words.dbf that agree
// with each other as the output of the earlier tools of the chain would.
//
// Towns come from towns.tsv (real names and coordinates); when more towns
// are asked for than it holds, the rest get made-up names and places.
// Patents have one to four links, town sizes and citation counts are skewed,
// and the counts of words.dbf are derived from the links:
//   PATCOUNT   = patents with at least one link in the town,
//   WORDCOUNT  = links in the town,
//   FWORDCOUNT = sum over those links of 1 / (links of the patent).
// Everything follows from the seed: the same spec gives the same bytes.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

namespace kestrin::sample {

struct Spec {
  int towns = 0;          // locations in words.dbf; 0 = every town of towns.tsv
  int patents = 600;      // records of ti.dbf
  int geo_extra = 0;      // further geocoded places in geo.txt that no patent names
  std::uint64_t seed = 1;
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
Written write_sample(const std::filesystem::path& dir, const Spec& spec);

}  // namespace kestrin::sample
