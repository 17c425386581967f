#include "links/occurrence.h"

#include <algorithm>
#include <string>
#include <utility>

#include "links/numbering.h"
#include "links/remove_file.h"
#include "tables/numeric.h"
#include "tables/record_batch.h"

namespace kestrin {

namespace {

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

// (patent record - 1, matrix field) of every link that is counted, in the
// order of the walk.
std::vector<std::pair<std::uint32_t, int>> count_links(Run& run, std::uint32_t patents) {
  WorkAreas& a = run.areas;
  std::vector<std::pair<std::uint32_t, int>> hits;
  a.select(1);
  a.go_top();
  while (!a.eof()) {
    std::string nr = a.text("NR");
    double patent = val(trim(std::string_view(nr).substr(nr.empty() ? 0 : 1))).value();
    std::string name = link_location_name(a.text("CITY"), a.text("STATE"), a.text("COUNTRY"));
    a.select(2);
    if (a.seek(Value(name))) {
      std::string var = trim(a.text("VARNAME"));
      Table* matrix = a.table(3);
      int field = matrix ? matrix->field_index(var) : -1;
      if (matrix && field < 0) {
        a.select(3);
        a.get(var);  // the table layer's report of a name that is no field
      }
      // A patent number of 0 or beyond the last record points at the end
      // position of matrix.dbf, where nothing is stored.
      if (field >= 0 && patent >= 1 && patent <= patents)
        hits.emplace_back(static_cast<std::uint32_t>(patent) - 1, field);
    }
    a.select(1);
    a.skip();
  }
  return hits;
}

Occurrences group(std::vector<std::pair<std::uint32_t, int>> hits, std::uint32_t patents, int locations) {
  std::sort(hits.begin(), hits.end());
  Occurrences occ;
  occ.locations = locations;
  occ.patents.resize(patents);
  for (std::size_t i = 0; i < hits.size();) {
    std::size_t j = i;
    while (j < hits.size() && hits[j] == hits[i]) ++j;
    occ.patents[hits[i].first].push_back({hits[i].second, static_cast<std::int64_t>(j - i)});
    i = j;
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
    std::string record = zeros;
    too_wide.clear();
    for (OccurrenceCell& c : cells) {
      const FieldLayout& f = fields[static_cast<std::size_t>(c.location)];
      std::optional<std::string> text = field_text(whole(c.count), f.def.width, f.def.decimals);
      if (text)
        record.replace(static_cast<std::size_t>(f.offset), text->size(), *text);
      else
        too_wide.push_back(&c);
    }
    if (too_wide.empty()) {
      batch.add(record);
      continue;
    }
    batch.flush();
    matrix.append_record(std::move(record), "DBAPPEND");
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

}  // namespace

std::string link_location_name(std::string_view city, std::string_view state, std::string_view country) {
  std::string name = trim(city);
  std::string st = trim(state);
  if (text_gt(st, " ")) name += " " + st;
  name += ", ";
  name += trim(country);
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
  a.create_from("matrix");
  a.use("matrix");
  Table* matrix = a.table(3);
  int locations = matrix ? matrix->fcount() : 0;
  stack.set_line(17);
  a.select(1);
  remove_file(run, "nr.ntx");
  a.create_index("nr", "nr");
  stack.set_line(18);
  Occurrences occ = group(count_links(run, patents), patents, locations);
  stack.set_line(14);
  if (matrix) write_matrix(*matrix, occ);
  stack.set_line(19);
  a.close_all();
  return occ;
}

}  // namespace kestrin
