#include "links/occurrence.h"

#include <algorithm>
#include <functional>
#include <string>
#include <unordered_map>
#include <utility>

#include "base/bytes.h"
#include "base/numeric.h"
#include "base/parallel.h"
#include "links/numbering.h"
#include "links/remove_file.h"
#include "tables/record_batch.h"

namespace kestrin {

namespace {

// Whether a trimmed CITY is itself a location name ("Munich, DE").
bool whole_name(std::string_view city) {
  return city.find(", ") != std::string_view::npos;
}

// The variable name of every location, and the structure of matrix.dbf in
// temp.dbf (area 3).
void name_locations(Run& run) {
  WorkAreas& a = run.areas;
  CallStack& stack = run.errors.stack();
  stack.set_line(9);
  a.select(1);
  a.use("temp2");
  a.select(2);
  a.use("words");
  a.eval([&] { a.set("VARNAME", Value(variable_name(a.recno()))); });
  stack.set_line(10);
  a.select(3);
  remove_file(run, "temp.dbf");
  a.create_structure("temp");
  stack.set_line(11);
  a.select(2);
  a.go_top();
  while (!a.eof()) {
    std::string var = trim(a.text("VARNAME"));
    a.select(3);
    a.append();
    a.set_fields({{"FIELD_NAME", Value(var)}, {"FIELD_TYPE", Value("n")}, {"FIELD_LEN", Value(whole(6))}});
    a.select(2);
    a.skip();
  }
}

// The matrix field of the words.dbf record the current seek found (area 2),
// or -1 when it found none; a found location whose VARNAME is no field of
// matrix.dbf gets the table layer's report.
int found_field(WorkAreas& a, bool found) {
  if (!found) return -1;
  std::string var = trim(a.text("VARNAME"));
  Table* matrix = a.table(3);
  const int field = matrix ? matrix->field_index(var) : -1;
  if (matrix && field < 0) {
    a.select(3);
    a.get(var);  // the report of a name that is no field
    a.select(2);
  }
  return field;
}

// The matrix field a link location name finds through words.dbf (area 2,
// ordered by WORD): the first name in WORD order that begins with it; -1
// when it finds none. Seeks from area 1 and comes back there.
int matrix_field(WorkAreas& a, const std::string& name) {
  a.select(2);
  const int field = found_field(a, a.seek(Value(name)));
  a.select(1);
  return field;
}

// The matrix field of a link whose location name found nothing and whose
// trimmed CITY holds ", " (it is itself a whole location name, the form
// the z-test matches): the name that is exactly that CITY, its padded text
// sought whole; -1 when there is none. From area 1, back to area 1.
int whole_name_field(WorkAreas& a, std::string_view city) {
  Table* words = a.table(2);
  const int word = words ? words->field_index("WORD") : -1;
  if (word < 0 || city.size() > static_cast<std::size_t>(words->field(word).width)) return -1;
  std::string padded(city);
  padded.resize(static_cast<std::size_t>(words->field(word).width), ' ');
  a.select(2);
  const int field = found_field(a, a.seek(Value(padded)));
  a.select(1);
  return field;
}

// (patent record - 1, matrix field) of every link that is counted, the
// field found by the link's location name and else by its whole-name CITY
// (trimmed). Their order does not matter (they are sorted): the links are
// read in record order, and each distinct location name is sought once.
//
// Where the links are mapped they go in batches: their names, whole-name
// CITYs and patents made from the mapped records on the cores, and the
// fields of the names sought in the batches before found there too; then,
// in record order on this thread, each name met for the first time is
// sought as the walk seeks it. A batch that meets the file cut short goes the walk's way from
// its first link, so that the report comes where the walk makes it. The
// pages of a batch done are let go of (the peak stays flat in the links).
std::vector<std::pair<std::uint32_t, int>> count_links(Run& run, std::uint32_t patents) {
  constexpr std::uint32_t kBatch = 16384;
  constexpr int kUnknown = -2;  // not sought in a batch before
  WorkAreas& a = run.areas;
  std::vector<std::pair<std::uint32_t, int>> hits;
  a.select(1);
  Table& links = a.in_use("DBGOTOP");
  if (links.reccount() == 0) return hits;
  // Read in this order, so that a missing field is reported as the walk
  // meets it: NR, CITY, STATE, COUNTRY.
  const FieldRef at[4] = {links.field_ref("NR", "FIELDGET"), links.field_ref("CITY", "FIELDGET"),
                          links.field_ref("STATE", "FIELDGET"), links.field_ref("COUNTRY", "FIELDGET")};
  using Fields = std::unordered_map<std::string, int, TextHash, std::equal_to<>>;
  Fields found;        // location name -> matrix field
  Fields found_whole;  // whole-name CITY -> matrix field
  // The patent record of a link's NR: 0 for 0 or beyond the last record,
  // which point at the end position of matrix.dbf, where nothing is stored.
  const auto patent_of = [&](std::string_view nr) -> std::uint32_t {
    const double patent = val(trim(nr.substr(nr.empty() ? 0 : 1))).value();
    return patent >= 1 && patent <= patents ? static_cast<std::uint32_t>(patent) : 0;
  };
  // The field of a name, sought the first time it is met.
  const auto name_field = [&](const std::string& name) {
    auto it = found.find(name);
    if (it == found.end()) it = found.emplace(name, matrix_field(a, name)).first;
    return it->second;
  };
  const auto whole_field = [&](const std::string& city) {
    auto w = found_whole.find(city);
    if (w == found_whole.end()) w = found_whole.emplace(city, whole_name_field(a, city)).first;
    return w->second;
  };
  const std::uint32_t n = links.reccount();
  // The walk's way, from link `from` to the last.
  const auto walk = [&](std::uint32_t from) {
    for (std::uint32_t r = from; r <= n; ++r) {
      const Record record = links.record(r);
      // Before any seek: the record may be read into a buffer that a read
      // of the table in a report would use again.
      const std::string nr(record.text(at[0]));
      const std::string_view city_text = trim_view(record.text(at[1]));
      const std::string city = whole_name(city_text) ? std::string(city_text) : std::string();
      const std::string name = link_location_name(record.text(at[1]), record.text(at[2]), record.text(at[3]));
      int field = name_field(name);
      if (field < 0 && !city.empty()) field = whole_field(city);
      const std::uint32_t patent = patent_of(nr);
      if (field >= 0 && patent != 0) hits.emplace_back(patent - 1, field);
    }
  };
  // A link of a batch: its patent, and the fields its name and whole-name
  // CITY had found before the batch (kUnknown: not sought yet).
  struct Link {
    std::uint32_t patent = 0;
    int field = kUnknown;
    int whole = kUnknown;
    bool city_whole = false;  // the trimmed CITY is a whole name
  };
  std::vector<Link> batch;
  std::string name;
  hits.reserve(n);  // at most one a link: no room left behind by growing
  const auto length = static_cast<std::size_t>(links.file().record_length());
  for (std::uint32_t begin = 1; begin <= n; begin += std::min(kBatch, n - begin + 1)) {
    const std::uint32_t size = std::min(kBatch, n - begin + 1);
    const std::string_view in_place = links.file().records_in_place();
    if (in_place.empty()) {
      walk(begin);
      return hits;
    }
    const auto record_of = [&](std::size_t k) { return Record(in_place.substr((begin - 1 + k) * length, length)); };
    batch.resize(size);
    parallel_for(size, 1024, [&](std::size_t from, std::size_t to) {
      std::string here;  // the name of a link, its room used again
      for (std::size_t k = from; k < to; ++k) {
        const Record record = record_of(k);
        Link& l = batch[k];
        const std::string_view city = trim_view(record.text(at[1]));
        l.city_whole = whole_name(city);
        link_location_name_to(here, record.text(at[1]), record.text(at[2]), record.text(at[3]));
        l.patent = patent_of(record.text(at[0]));
        const auto it = found.find(here);
        l.field = it == found.end() ? kUnknown : it->second;
        const auto w = l.city_whole ? found_whole.find(city) : found_whole.end();
        l.whole = w == found_whole.end() ? kUnknown : w->second;
      }
    });
    if (!links.file().intact()) {
      walk(begin);
      return hits;
    }
    for (std::size_t k = 0; k < size; ++k) {
      const Link& l = batch[k];
      int field = l.field;
      if (field == kUnknown) {
        const Record record = record_of(k);
        link_location_name_to(name, record.text(at[1]), record.text(at[2]), record.text(at[3]));
        field = name_field(name);
      }
      if (field < 0 && l.city_whole)
        field = l.whole != kUnknown ? l.whole : whole_field(std::string(trim_view(record_of(k).text(at[1]))));
      if (field >= 0 && l.patent != 0) hits.emplace_back(l.patent - 1, field);
    }
    links.file().let_go_of_pages((begin - 1) * length, size * length);
  }
  return hits;
}

// The hits counted per patent and location. Hits that come in patent order
// already (the links of a patent side by side) are sorted patent by
// patent, in place: no more room than the hits hold.
Occurrences group(std::vector<std::pair<std::uint32_t, int>> hits, std::uint32_t patents, int locations) {
  const bool by_patent =
      std::is_sorted(hits.begin(), hits.end(), [](const auto& x, const auto& y) { return x.first < y.first; });
  if (!by_patent) std::sort(hits.begin(), hits.end());
  Occurrences occ;
  occ.locations = locations;
  occ.patents.resize(patents);
  for (std::size_t i = 0; i < hits.size();) {
    std::size_t end = i;
    while (end < hits.size() && hits[end].first == hits[i].first) ++end;
    const auto b = hits.begin() + static_cast<std::ptrdiff_t>(i);
    const auto e = hits.begin() + static_cast<std::ptrdiff_t>(end);
    if (by_patent) std::sort(b, e);
    auto& cells = occ.patents[hits[i].first];
    for (auto k = b; k != e;) {
      auto j = k;
      while (j != e && j->second == k->second) ++j;
      cells.push_back({k->second, static_cast<std::int64_t>(j - k)});
      k = j;
    }
    i = end;
  }
  return occ;
}

// Appends one record per patent, whole, every cell written, in batches of
// about a megabyte. A count too wide
// for its field is stored through the table layer's normal store, which
// reports it; the cell then keeps what that store left.
void write_matrix(Table& matrix, Occurrences& occ) {
  const auto& fields = matrix.file().fields();
  std::string zeros = matrix.blank_record();
  for (const FieldLayout& f : fields) {
    if (f.def.type != 'N') continue;
    std::optional<std::string> zero = field_text(whole(0), f.def.width, f.def.decimals);
    if (zero) zeros.replace(static_cast<std::size_t>(f.offset), zero->size(), *zero);
  }
  std::vector<OccurrenceCell*> too_wide;
  RecordBatch batch(matrix, "DBAPPEND");
  for (auto& cells : occ.patents) {
    char* record = batch.place(zeros);  // the cells are laid out in the batch itself
    too_wide.clear();
    for (OccurrenceCell& c : cells) {
      const FieldLayout& f = fields[static_cast<std::size_t>(c.location)];
      if (!layout_to(whole(c.count), f.def.width, f.def.decimals, record + f.offset)) too_wide.push_back(&c);
    }
    if (too_wide.empty()) continue;
    std::string alone(record, zeros.size());
    batch.drop_last();
    batch.flush();
    matrix.append_record(std::move(alone), "DBAPPEND");
    for (OccurrenceCell* c : too_wide) {
      const FieldDef& def = fields[static_cast<std::size_t>(c->location)].def;
      matrix.put(c->location, Value(whole(c->count)), "REPLACE");
      c->count = read_field(matrix.field_text(c->location), def.width, def.decimals).whole;
    }
    cells.erase(std::remove_if(cells.begin(), cells.end(), [](const OccurrenceCell& c) { return c.count <= 0; }),
                cells.end());
  }
  batch.flush();
}

// matrix.dbf has a field per words.dbf record (area 2): with none, or more
// than a table holds, it cannot be created, and the report says why:
// "Error DBFNTX/1021  Create error: matrix (words.dbf holds no locations)",
// Quit only.
void refuse_matrix_without_room(Run& run) {
  Table* words = run.areas.table(2);
  if (words == nullptr) return;
  const std::uint32_t n = words->reccount();
  if (n > 0 && n <= static_cast<std::uint32_t>(DbfFile::kMaxFields)) return;
  run.errors.raise(RuntimeError{.subsystem = "DBFNTX", .code = 1021, .description = "Create error",
                                 .operation = "matrix",
                                 .detail = n == 0 ? "words.dbf holds no locations"
                                                  : "words.dbf holds " + std::to_string(n) +
                                                        " locations, a table at most " +
                                                        std::to_string(DbfFile::kMaxFields) + " fields",
                                 .routine = "__DBCREATE"});
}

// Whether the walk over the links (area 1) stops at a field it cannot find:
// a link table with records but without NR, CITY, STATE or COUNTRY.
bool walk_stops(WorkAreas& a) {
  Table* links = a.table(1);
  if (links == nullptr || links->reccount() == 0) return false;
  for (const char* field : {"NR", "CITY", "STATE", "COUNTRY"})
    if (links->field_index(field) < 0) return true;
  return false;
}

// The counts stored into the records write_matrix() wrote as zeros, one
// field at a time.
void store_counts(Table& matrix, Occurrences& occ) {
  for (std::uint32_t p = 0; p < occ.patents.size(); ++p) {
    if (occ.patents[p].empty()) continue;
    matrix.go_to(p + 1);
    for (OccurrenceCell& c : occ.patents[p]) {
      const FieldDef& def = matrix.field(c.location);
      matrix.put(c.location, Value(whole(c.count)), "REPLACE");
      c.count = read_field(matrix.field_text(c.location), def.width, def.decimals).whole;
    }
    auto& cells = occ.patents[p];
    cells.erase(
        std::remove_if(cells.begin(), cells.end(), [](const OccurrenceCell& c) { return c.count <= 0; }),
        cells.end());
  }
}

}  // namespace

void link_location_name_to(std::string& name, std::string_view city, std::string_view state,
                           std::string_view country) {
  name.assign(trim_view(city));
  const std::string_view st = trim_view(state);
  if (text_gt(st, " ")) {
    name += ' ';
    name += st;
  }
  name += ", ";
  name += trim_view(country);
}

std::string link_location_name(std::string_view city, std::string_view state, std::string_view country) {
  std::string name;
  link_location_name_to(name, city, state, country);
  return name;
}

Occurrences build_occurrence_matrix(Run& run, std::uint32_t patents) {
  WorkAreas& a = run.areas;
  CallStack& stack = run.errors.stack();
  name_locations(run);
  stack.set_line(12);
  a.select(2);
  a.create_index("words", "word");
  stack.set_line(13);
  a.select(3);
  remove_file(run, "matrix.dbf");
  refuse_matrix_without_room(run);
  a.create_from("matrix");
  a.use("matrix");
  Table* matrix = a.table(3);
  int locations = matrix ? matrix->fcount() : 0;
  stack.set_line(17);
  a.select(1);
  remove_file(run, "nr.ntx");
  a.create_index("nr", "nr");
  // The records are written once, with their counts, after the walk; when
  // the walk is bound to stop with a report, they are written first, all
  // zeros, so that the report finds them there as every change made before
  // it stays.
  const bool zeros_first = matrix != nullptr && walk_stops(a);
  if (zeros_first) {
    stack.set_line(14);
    Occurrences none;
    none.patents.resize(patents);
    write_matrix(*matrix, none);
  }
  stack.set_line(18);
  Occurrences occ = group(count_links(run, patents), patents, locations);
  stack.set_line(14);
  if (zeros_first)
    store_counts(*matrix, occ);
  else if (matrix)
    write_matrix(*matrix, occ);
  stack.set_line(19);
  a.close_all();
  return occ;
}

}  // namespace kestrin
