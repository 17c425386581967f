/*
 * Runs one import from the input files to the report. The tables are read into PatentLinks, from
 * which the location counts and then the coordinates are derived; only after that is the folder
 * made, locked, checked and written. Failures leave as ImportError, while rows left out are
 * gathered in the data and listed in the report. The report is put together last, from what was
 * read and written, so it exists only for an import that succeeded.
 */
#include "import/import_run.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "base/folder_lock.h"
#include "import/delimited_rows.h"
#include "import/folder_tables.h"
#include "import/geo_text.h"
#include "import/import_error.h"
#include "import/input_text.h"
#include "import/location_counts.h"
#include "import/patent_links.h"

namespace kestrin::import {

namespace fs = std::filesystem;

namespace {

// The limits from here on only lead to notes in the report; they do not stop the import or change
// what is written.
constexpr std::size_t kMatrixLocations = 2046;                  // fields of a table
constexpr std::string_view kFractionalCapacity = "9999.99999";  // WORDCOUNT N(10,5)
constexpr std::uint64_t kPatentCapacity = 999999;               // PATCOUNT N(6)
constexpr std::uint64_t kLinkCapacity = 9999999;                // IWORDC N(7)

std::string read_input(const std::string& file, const std::string& encoding) {
  std::ifstream in(file, std::ios::binary);
  if (!in) throw ImportError{file, 0, std::string("cannot be read: ") + std::strerror(errno)};
  // The file is read as raw bytes; input_text gets the encoding and the file name along with them.
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Reaching the end of the file does not set badbit, so this catches only a real read error.
  if (in.bad()) throw ImportError{file, 0, std::string("cannot be read: ") + std::strerror(errno)};
  return input_text(std::move(bytes), encoding, file);
}

std::string count(std::size_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

// Says where the citation counts came from, so that a column of zeros in ti.dbf can be told from
// counts that were given.
std::string citations_line(const PatentLinks& data, const Options& o) {
  switch (data.citation_source()) {
    case CitationSource::Patents: {
      std::string s = "citation counts from " + o.patents;
      if (data.not_in_patents() > 0)
        s += "; " + count(data.not_in_patents(), "patent", "patents") + " of " + o.links +
             (data.not_in_patents() == 1 ? " is" : " are") + " not in it and count 0 citations";
      if (data.merged_duplicates() > 0)
        s += "; " + count(data.merged_duplicates(), "row", "rows") +
             " repeating a patent with the same count merged";
      return s;
    }
    case CitationSource::LinksColumn:
      return "citation counts from the column \"" + data.citations_column() + "\" of " + o.links;
    case CitationSource::None:
      break;
  }
  return "no citation counts given (no PATENTS table, no citations column in " + o.links +
         "): every patent counts 0 citations";
}

// What kestrin cannot hold of these tables: more locations than a link
// matrix has fields, counts beyond the location table's fields.
std::string capacity_notes(const PatentLinks& data, const std::vector<LocationCount>& locations) {
  std::string notes;
  if (locations.size() > kMatrixLocations)
    notes += "note: " + std::to_string(locations.size()) +
             " locations; kestrin generates a link matrix for at most " + std::to_string(kMatrixLocations) +
             " (answer N to its links question)\n";
  for (const LocationCount& l : locations) {
    const std::string& name = data.locations()[l.location];
    // Texts are compared, not numbers. All have five decimals and no leading zeros, so a longer
    // one is larger: "10000.00000" has 11 characters against 10. Only at equal length does the
    // order of the characters decide.
    if (l.fractional.size() > kFractionalCapacity.size() ||
        (l.fractional.size() == kFractionalCapacity.size() && l.fractional > kFractionalCapacity))
      notes += "note: " + name + " has a fractional count of " + l.fractional +
               ", more than kestrin's location table holds (" + std::string(kFractionalCapacity) + ")\n";
    // One note covers both counts, even if only one of them is too large.
    if (l.patents > kPatentCapacity || l.links > kLinkCapacity)
      notes += "note: " + name + " has " + std::to_string(l.patents) + " patents and " +
               std::to_string(l.links) + " links; kestrin's location table holds " +
               std::to_string(kPatentCapacity) + " and " + std::to_string(kLinkCapacity) + "\n";
  }
  return notes;
}

}  // namespace

ImportOutcome run_import(const Options& o) {
  // With o.strict the reading itself may treat rows differently; the rows that end up in
  // bad_rows() are reported further down.
  PatentLinks data(o.strict);
  if (!o.patents.empty()) {
    // The text lives only in this block, so data must not keep views into it once add_patents has
    // returned. The same holds for the links below.
    const std::string text = read_input(o.patents, o.encoding);
    // A separator of 0 means none was given. It is then detected for each file on its own, so the
    // two tables may use different ones.
    data.add_patents(o.patents, text, o.separator != 0 ? o.separator : detect_separator(text), o.columns);
  }
  {
    const std::string text = read_input(o.links, o.encoding);
    data.add_links(o.links, text, o.separator != 0 ? o.separator : detect_separator(text), o.columns);
  }
  // Stops before the folder is created, so an input without usable links leaves no empty folder
  // behind.
  if (data.links().empty()) throw ImportError{o.links, 0, "no link could be imported: nothing written"};

  const std::vector<LocationCount> locations = count_locations(data);
  // --geocode wins over coordinates in the links table. Only the other way can give nullopt, and
  // then no geo.txt is written.
  const std::optional<GeoText> geo = o.geocode ? std::optional<GeoText>(geo_from_geocoder(data, locations))
                                               : geo_from_coordinates(data, locations);

  const fs::path folder(o.folder);
  std::error_code ec;
  // create_directories also returns false without an error when the folder has come into being in
  // the meantime, so ec has to be asked as well.
  if (!fs::is_directory(folder, ec) && !fs::create_directories(folder, ec) && ec)
    throw ImportError{o.folder, 0, "cannot be made: " + ec.message()};
  // Taken before check_folder, so that the check and the writing happen under one lock; the object
  // lives until the function returns.
  FolderLock lock;
  if (const int e = lock.take(folder); e == EWOULDBLOCK)
    throw ImportError{o.folder, 0, "in use by a kestrin run; try again when it has ended"};
  check_folder(folder, geo.has_value(), o.force);
  // The pointer goes into geo, which outlives the call; nullptr stands for no geo.txt.
  const bool removed_matrix = write_folder(folder, data, locations, geo ? &geo->bytes : nullptr);

  ImportOutcome out;
  const std::vector<BadRow>& bad = data.bad_rows();
  // Only the first kShownBadRows are listed one by one and the rest become a single count;
  // left_out still holds the full number.
  for (std::size_t i = 0; i < bad.size() && i < kShownBadRows; ++i)
    out.report += bad[i].message() + "; row left out\n";
  if (bad.size() > kShownBadRows)
    out.report += "... and " + count(bad.size() - kShownBadRows, "more row", "more rows") + " left out\n";
  out.left_out = bad.size();

  std::string read;
  for (const FileCounts& f : data.files())
    read += (read.empty() ? "" : "; ") + f.file + ": " + count(f.rows, "row", "rows") + ", " +
            std::to_string(f.left_out) + " left out";
  out.report += "read " + read + "\n";
  std::size_t without_links = 0;
  // A patent can stand in the PATENTS table and have no link. It still gets its record in ti.dbf,
  // so the report tells how many there are.
  for (const Patent& p : data.patents()) without_links += p.links == 0 ? 1 : 0;
  std::string wrote =
      "wrote in " + o.folder + ": ti.dbf " + count(data.patents().size(), "patent", "patents");
  if (without_links > 0) wrote += " (" + std::to_string(without_links) + " without links)";
  wrote += ", temp2.dbf " + count(data.links().size(), "link", "links") + ", words.dbf " +
           count(locations.size(), "location", "locations");
  if (geo) {
    wrote += ", geo.txt " + count(geo->with, "location", "locations") + " with coordinates";
    if (geo->without > 0) wrote += " and " + std::to_string(geo->without) + " without";
  }
  out.report += wrote + "\n";
  out.report += citations_line(data, o) + "\n";
  if (o.geocode) {
    if (data.has_coordinates()) out.report += "the coordinates of " + o.links + " are not used (--geocode)\n";
    // Puts "geocode: " before each line. This relies on each line of the report ending in "\n", as
    // geo_text.h promises: the search for the line end has to succeed for the loop to move on.
    for (std::size_t from = 0; from < geo->report.size();) {
      const std::size_t end = geo->report.find('\n', from);
      out.report += "geocode: " + geo->report.substr(from, end + 1 - from);
      from = end + 1;
    }
    out.not_found = geo->not_found;
  } else if (!geo) {
    // Reached only without --geocode and without coordinate columns, the one case in which no
    // geo.txt was written.
    out.report +=
        "no coordinates in " + o.links + ": geo.txt is still to be made (by a geocoder, or with --geocode)\n";
  }
  if (removed_matrix) out.report += "removed coocc.dbf, the link matrix of the tables replaced\n";
  out.report += capacity_notes(data, locations);
  return out;
}

}  // namespace kestrin::import
