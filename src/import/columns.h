// Which field of a row holds what: the columns chosen by their header
// names.
//
// A column named by an option (--patent, --citations, --city, --state,
// --country, --lat, --lon) must be in the header; otherwise the first of the
// column's usual names that the header holds is taken (names compare
// without regard to ASCII case and surrounding blanks). A column that is
// needed and not found throws ImportError naming the option and listing the
// header's names. Latitude and longitude come as a pair or not at all.
//
//   LINKS:    patent, city, country needed; state, citations, lat/lon optional
//   PATENTS:  patent and citations needed
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kestrin::import {

inline constexpr std::size_t kNoColumn = static_cast<std::size_t>(-1);

// Column names given by options; empty = the usual names.
struct ColumnNames {
  std::string patent, citations, city, state, country, lat, lon;
};

struct LinkColumns {
  std::size_t patent = kNoColumn, citations = kNoColumn, city = kNoColumn, state = kNoColumn,
              country = kNoColumn, lat = kNoColumn, lon = kNoColumn;
  std::size_t fields = 0;  // fields of the header
};

struct PatentColumns {
  std::size_t patent = kNoColumn, citations = kNoColumn;
  std::size_t fields = 0;
};

// The usual names of each column, in the order they are tried.
std::span<const std::string_view> usual_names(std::string_view option);

LinkColumns link_columns(const std::vector<std::string_view>& header, const ColumnNames& names,
                         const std::string& file);
PatentColumns patent_columns(const std::vector<std::string_view>& header, const ColumnNames& names,
                             const std::string& file);

}  // namespace kestrin::import
