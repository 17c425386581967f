/*
 * Gathers evidence for a run whose counts came out as zero, so that its summary can show why.
 * look_into_warnings decides from the counts what to look up, the helpers read it from the tables
 * in the run's folder, and the findings go back into the same RunSummary. A table that cannot be
 * opened or lacks a field raises no error; the finding just stays empty.
 */
#include "run/checks.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <unordered_set>

#include "base/numeric.h"
#include "links/occurrence.h"
#include "tables/dbf_file.h"

namespace kestrin {

namespace {

constexpr std::uint32_t kNamesShown = 3;

// A character field's text in a record view.
std::string_view field_of(std::string_view record, const FieldLayout& f) {
  // The result is a view into the record, so it must be used or copied before the next record is
  // read into the same buffer.
  return record.substr(static_cast<std::size_t>(f.offset), static_cast<std::size_t>(f.def.width));
}

// Null when the field is missing or is not of type C. The pointer leads into the table's own field
// list, so the table must stay open while it is used.
const FieldLayout* text_field(const DbfFile& table, const char* name) {
  const int i = table.field_index(name);
  if (i < 0 || table.fields()[static_cast<std::size_t>(i)].def.type != 'C') return nullptr;
  return &table.fields()[static_cast<std::size_t>(i)];
}

std::unique_ptr<DbfFile> open_table(const std::filesystem::path& dir, const char* file) {
  DbfFile::Opened o = DbfFile::open(dir / file);
  return o.status == OpenStatus::Ok ? std::move(o.file) : nullptr;
}

// The trimmed WORD of the first `limit` records (all of them for 0).
std::vector<std::string> names_of(const std::filesystem::path& dir, const char* file, std::uint32_t limit) {
  std::vector<std::string> names;
  std::unique_ptr<DbfFile> table = open_table(dir, file);
  if (!table) return names;
  const FieldLayout* word = text_field(*table, "WORD");
  if (!word) return names;
  std::string buffer;
  // A short table lowers the limit: 3 names asked of 2 records reads 2. Records count from 1,
  // hence the loop up to and including last.
  const std::uint32_t last = limit == 0 ? table->record_count() : std::min(limit, table->record_count());
  for (std::uint32_t r = 1; r <= last; ++r) names.push_back(trim(field_of(table->record_view(r, buffer), *word)));
  return names;
}

// Counts the links whose name, built by link_location_name from city, state and country, is among
// the names in geo.dbf. It counts links, not distinct names: three links to one town add 3.
// Nothing is returned when temp2.dbf or one of its three fields is not to be had.
std::optional<std::uint64_t> built_name_matches(const std::filesystem::path& dir) {
  const std::vector<std::string> locations = names_of(dir, "geo.dbf", 0);
  // A set, so that each link costs one lookup and not a walk through all locations.
  const std::unordered_set<std::string> names(locations.begin(), locations.end());
  std::unique_ptr<DbfFile> links = open_table(dir, "temp2.dbf");
  if (!links) return std::nullopt;
  const FieldLayout* city = text_field(*links, "CITY");
  const FieldLayout* state = text_field(*links, "STATE");
  const FieldLayout* country = text_field(*links, "COUNTRY");
  if (!city || !state || !country) return std::nullopt;
  std::uint64_t matches = 0;
  std::string buffer;
  for (std::uint32_t r = 1; r <= links->record_count(); ++r) {
    const std::string_view record = links->record_view(r, buffer);
    if (names.count(link_location_name(field_of(record, *city), field_of(record, *state), field_of(record, *country))))
      ++matches;
  }
  return matches;
}

}  // namespace

// A count that is not set differs from a count of 0: only a known 0 starts a lookup, and without
// locations there is nothing to compare.
void look_into_warnings(RunSummary& summary, const std::filesystem::path& dir) {
  if (!summary.locations || *summary.locations == 0) return;
  if (summary.found_in_words && *summary.found_in_words == 0) {
    summary.first_locations = names_of(dir, "geo.dbf", kNamesShown);
    summary.first_words = names_of(dir, "words.dbf", kNamesShown);
  }
  // Zero matches tell something only when there were links to match, and only then are both tables
  // read in full.
  if (summary.links && *summary.links > 0 && summary.matched_links && *summary.matched_links == 0)
    summary.built_name_matches = built_name_matches(dir);
}

}  // namespace kestrin
