// The patents, locations and links of an import, gathered from the rows of
// PATENTS and LINKS, with the rows that were left out.
//
// Contract:
// - Patents are numbered in the order they are first met: the rows of
//   PATENTS first (when there is one), then the patents that only LINKS
//   names. That is the record order of ti.dbf.
// - Links keep the order of their rows in LINKS (temp2.dbf's order); each
//   names its patent, its location (by its name, numbered in the order first
//   met) and the state and country the row gave.
// - A citation count comes from PATENTS (a patent that LINKS names and
//   PATENTS does not counts 0 citations; they are counted), else from the
//   citations column of LINKS (every row of a patent must give the same
//   count), else it is 0.
// - A bad row (see values.h; a row with another number of fields than the
//   header; a patent of PATENTS again with another count; a row of LINKS
//   whose count differs from an earlier row of its patent) is kept as a
//   BadRow and left out; with `strict` the first one throws ImportError.
// - Coordinates: each link may carry a pair, in the form of values.h.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "import/columns.h"
#include "import/delimited_rows.h"
#include "import/import_error.h"

namespace kestrin::import {

inline constexpr std::uint32_t kNoPair = UINT32_MAX;

struct Patent {
  std::string id;
  std::int64_t citations = 0;
  std::size_t citations_line = 0;  // the line that gave the count; 0 = none yet
  std::uint32_t links = 0;
};

struct Link {
  std::uint32_t patent = 0;
  std::uint32_t location = 0;
  std::uint32_t region = 0;      // into PatentLinks::regions
  std::uint32_t pair = kNoPair;  // into PatentLinks::pairs
};

// State and country of a link, as temp2.dbf holds them.
struct Region {
  std::string state, country;
};

enum class CitationSource { Patents, LinksColumn, None };

struct FileCounts {
  std::string file;
  std::size_t rows = 0;  // data rows, the header not counted
  std::size_t left_out = 0;
};

class PatentLinks {
 public:
  explicit PatentLinks(bool strict) : strict_(strict) {}

  // The rows of PATENTS, header first.
  void add_patents(const std::string& file, std::string_view text, char separator, const ColumnNames& names);
  // The rows of LINKS, header first; with_citations: read the citations
  // column of LINKS (there is no PATENTS).
  void add_links(const std::string& file, std::string_view text, char separator, const ColumnNames& names);

  const std::vector<Patent>& patents() const { return patents_; }
  const std::vector<Link>& links() const { return links_; }
  const std::vector<std::string>& locations() const { return locations_; }  // names, numbered as met
  const std::vector<Region>& regions() const { return regions_; }
  const std::vector<std::string>& pairs() const { return pairs_; }  // "lat,lon" texts
  bool has_coordinates() const { return has_coordinates_; }
  CitationSource citation_source() const { return source_; }
  std::string citations_column() const { return citations_column_; }
  std::size_t not_in_patents() const { return not_in_patents_; }
  std::size_t merged_duplicates() const { return merged_duplicates_; }
  const std::vector<BadRow>& bad_rows() const { return bad_rows_; }
  const std::vector<FileCounts>& files() const { return files_; }

 private:
  void bad(FileCounts& counts, std::size_t line, std::string what);
  // The rows of one file: the header to on_header (which returns its number
  // of fields), then each data row, counted, to on_row unless its number of
  // fields differs (a bad row).
  void read_table(const std::string& file, std::string_view text, char separator,
                  const std::function<std::size_t(const Row&)>& on_header,
                  const std::function<void(const Row&, FileCounts&)>& on_row);
  std::uint32_t patent_number(const std::string& id, bool& added);
  std::uint32_t intern(std::unordered_map<std::string, std::uint32_t>& numbers,
                       std::vector<std::string>* list, const std::string& key);

  bool strict_;
  std::vector<Patent> patents_;
  std::unordered_map<std::string, std::uint32_t> patent_numbers_;
  std::vector<Link> links_;
  std::vector<std::string> locations_;
  std::unordered_map<std::string, std::uint32_t> location_numbers_;
  std::vector<Region> regions_;
  std::unordered_map<std::string, std::uint32_t> region_numbers_;
  std::vector<std::string> pairs_;
  std::unordered_map<std::string, std::uint32_t> pair_numbers_;
  bool has_coordinates_ = false;
  CitationSource source_ = CitationSource::None;
  std::string citations_column_;
  std::size_t not_in_patents_ = 0;
  std::size_t merged_duplicates_ = 0;
  std::vector<BadRow> bad_rows_;
  std::vector<FileCounts> files_;
};

}  // namespace kestrin::import
