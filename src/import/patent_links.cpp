/*
 * Gathers the rows of PATENTS and LINKS into numbered patents, locations, regions, pairs and
 * links. Both add methods give read_table a header callback that finds the columns and a row
 * callback that checks the values before it stores anything, so a row left out adds no patent,
 * location or link. add_patents has to run before add_links: it sets source_, which decides
 * whether a citations column of LINKS is read, and its patents take the first numbers.
 */
#include "import/patent_links.h"

#include "import/values.h"

namespace kestrin::import {

namespace {

std::string field_count_problem(std::size_t got, std::size_t header) {
  return std::to_string(got) + (got == 1 ? " field" : " fields") + " where the header has " +
         std::to_string(header) + " (a separator inside a text that is not between double quotes?)";
}

// A column the table does not have reads as empty text. Row callbacks see only rows with as many
// fields as the header, so a column found there is also present in the row.
std::string_view field(const Row& row, std::size_t column) {
  return column == kNoColumn ? std::string_view() : row.fields[column];
}

std::string trimmed_name(std::string_view s) {
  const std::size_t b = s.find_first_not_of(' ');
  if (b == std::string_view::npos) return {};
  return std::string(s.substr(b, s.find_last_not_of(' ') - b + 1));
}

}  // namespace

// With strict_ this throws before any count changes. Otherwise it returns normally, so a callback
// must leave the row itself, as `return bad(...)` does.
void PatentLinks::bad(FileCounts& counts, std::size_t line, std::string what) {
  BadRow row{counts.file, line, std::move(what)};
  if (strict_) throw ImportError{row.file, row.line, row.what + " (--strict: nothing written)"};
  ++counts.left_out;
  bad_rows_.push_back(std::move(row));
}

// The size before the insertion becomes the number, so patents_[number] is the entry pushed here.
// For a known id try_emplace changes nothing and the old number comes back.
std::uint32_t PatentLinks::patent_number(const std::string& id, bool& added) {
  auto [it, fresh] = patent_numbers_.try_emplace(id, static_cast<std::uint32_t>(patents_.size()));
  added = fresh;
  if (fresh) patents_.push_back(Patent{id, 0, 0, 0});
  return it->second;
}

// Numbers run 0, 1, 2 in the order met. A list that is given must grow only through here, or
// list[number] would no longer be the key with that number.
std::uint32_t PatentLinks::intern(std::unordered_map<std::string, std::uint32_t>& numbers,
                                  std::vector<std::string>* list, const std::string& key) {
  auto [it, fresh] = numbers.try_emplace(key, static_cast<std::uint32_t>(numbers.size()));
  if (fresh && list != nullptr) list->push_back(key);
  return it->second;
}

void PatentLinks::read_table(const std::string& file, std::string_view text, char separator,
                             const std::function<std::size_t(const Row&)>& on_header,
                             const std::function<void(const Row&, FileCounts&)>& on_row) {
  files_.push_back(FileCounts{file, 0, 0});
  const std::size_t me = files_.size() - 1;
  std::size_t fields = 0;
  bool header = true;
  read_rows(text, separator, file, [&](const Row& row) {
    if (header) {
      fields = on_header(row);
      header = false;
      return;
    }
    FileCounts& counts = files_[me];
    // Counted before the checks, so rows includes the rows left out.
    ++counts.rows;
    if (row.fields.size() != fields)
      return bad(counts, row.line, field_count_problem(row.fields.size(), fields));
    on_row(row, counts);
  });
}

void PatentLinks::add_patents(const std::string& file, std::string_view text, char separator,
                              const ColumnNames& names) {
  source_ = CitationSource::Patents;
  PatentColumns columns;
  std::string id;
  auto header = [&](const Row& row) {
    columns = patent_columns(row.fields, names, file);
    return columns.fields;
  };
  read_table(file, text, separator, header, [&](const Row& row, FileCounts& counts) {
    std::int64_t citations = 0;
    std::string problem = check_patent(field(row, columns.patent), id);
    if (problem.empty()) problem = check_citations(field(row, columns.citations), citations);
    if (!problem.empty()) return bad(counts, row.line, problem);
    bool added = false;
    Patent& p = patents_[patent_number(id, added)];
    // The first row's count stands: 12 and then 12 again adds one to merged_duplicates_, while 12
    // and then 15 makes the second row a bad row.
    if (!added) {
      if (p.citations != citations)
        return bad(counts, row.line,
                   "patent " + shown(id) + " again, with " + std::to_string(citations) +
                       " citations where line " + std::to_string(p.citations_line) + " gives " +
                       std::to_string(p.citations));
      ++merged_duplicates_;
      return;
    }
    p.citations = citations;
    p.citations_line = row.line;
  });
}

void PatentLinks::add_links(const std::string& file, std::string_view text, char separator,
                            const ColumnNames& names) {
  const bool from_patents = source_ == CitationSource::Patents;
  ColumnNames link_names = names;
  // Once PATENTS is read, citations in LINKS are not used: the given name is cleared before the
  // lookup, and a column found all the same is dropped in the header callback.
  if (from_patents) link_names.citations.clear();
  LinkColumns columns;
  std::string id, place, state, country, lat, lon, name, region;
  auto header = [&](const Row& row) {
    columns = link_columns(row.fields, link_names, file);
    if (from_patents) columns.citations = kNoColumn;
    if (columns.citations != kNoColumn) {
      source_ = CitationSource::LinksColumn;
      citations_column_ = trimmed_name(row.fields[columns.citations]);
    }
    has_coordinates_ = columns.lat != kNoColumn;
    return columns.fields;
  };
  read_table(file, text, separator, header, [&](const Row& row, FileCounts& counts) {
    std::int64_t citations = 0;
    std::string problem = check_patent(field(row, columns.patent), id);
    if (problem.empty()) problem = check_place(field(row, columns.city), place);
    // The country has to be checked before the state, because check_state takes the country filled
    // in here.
    if (problem.empty()) problem = check_country(field(row, columns.country), country);
    if (problem.empty()) problem = check_state(field(row, columns.state), country, state);
    if (problem.empty() && columns.citations != kNoColumn)
      problem = check_citations(field(row, columns.citations), citations);
    if (problem.empty() && has_coordinates_) {
      problem = check_coordinate(field(row, columns.lat), true, lat);
      if (problem.empty()) problem = check_coordinate(field(row, columns.lon), false, lon);
      // One coordinate alone makes a bad row; both empty is a valid link without coordinates.
      if (problem.empty() && lat.empty() != lon.empty())
        problem = std::string("a ") + (lat.empty() ? "longitude" : "latitude") + " without a " +
                  (lat.empty() ? "latitude" : "longitude");
    }
    if (problem.empty()) {
      name = location_name(place, state, country);
      problem = check_name(name);
    }
    if (!problem.empty()) return bad(counts, row.line, problem);

    bool added = false;
    const std::uint32_t number = patent_number(id, added);
    Patent& p = patents_[number];
    if (columns.citations != kNoColumn) {
      // A conflict means that an earlier row gave this patent its count, so patent_number has
      // added nothing and the row can still be left out whole.
      if (p.citations_line != 0 && p.citations != citations)
        return bad(counts, row.line,
                   "patent " + shown(id) + " with " + std::to_string(citations) + " citations where line " +
                       std::to_string(p.citations_line) + " gives " + std::to_string(p.citations));
      if (p.citations_line == 0) {
        p.citations = citations;
        p.citations_line = row.line;
      }
    } else if (added && from_patents) {
      // Counted only when LINKS first adds the patent, so one with five rows counts once.
      ++not_in_patents_;
    }
    ++p.links;
    Link link;
    link.patent = number;
    link.location = intern(location_numbers_, &locations_, name);
    // The NUL keeps the two parts apart: without it, state "A" with country "BC" and state "AB"
    // with country "C" would share a key.
    region.assign(state).append(1, '\0').append(country);
    // regions_ holds Region values, not keys, so intern gets no list; the map having grown tells
    // that this region is new and needs its entry.
    const std::size_t regions_before = region_numbers_.size();
    link.region = intern(region_numbers_, nullptr, region);
    if (region_numbers_.size() != regions_before) regions_.push_back(Region{state, country});
    // Without coordinate columns lat is never written and stays empty, so pair keeps kNoPair.
    if (!lat.empty()) {
      link.pair = intern(pair_numbers_, &pairs_, lat + "," + lon);
    }
    links_.push_back(link);
  });
}

}  // namespace kestrin::import
