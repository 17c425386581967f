/*
 * Joins three tables of a finished run into one network in memory: words.dbf gives the towns,
 * geo.dbf their coordinates, coocc.dbf the links. read_town_network opens the tables in turn,
 * checks their fields, has placements match geo.dbf records to words.dbf records, and builds the
 * towns before add_links looks for links among them. A table is read at its current record, so
 * each go_to has to come before the reads that depend on it. The first problem met ends the work
 * with a text and no network.
 */
#include "export/town_network.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "export/number_text.h"
#include "links/matrix_cells.h"
#include "links/numbering.h"
#include "tables/dbf_file.h"
#include "tables/table.h"

namespace kestrin::exports {

namespace {

constexpr const char* kRoutine = "KESTRIN-EXPORT";

// What to do when a table is missing.
std::string missing_hint(const std::string& name) {
  if (name == "coocc.dbf")
    return "the link matrix comes from a kestrin run that generates the links (answer Y when it asks) or "
           "from tandrel.exe";
  if (name == "geo.dbf") return "run kestrin there first: it builds the location table";
  return "the earlier tools of the chain leave it beside ti.dbf and temp2.dbf";
}

// A table of the run, open for reading, or the problem.
struct Opened {
  // Null with an empty problem is a table that was not tried, because one before it failed.
  std::unique_ptr<Table> table;
  std::string problem;
};

Opened open_table(const std::filesystem::path& dir, const std::string& name, ErrorReport& errors) {
  DbfFile::Opened o = DbfFile::open(dir / name, Access::ReadOnly);
  Opened r;
  switch (o.status) {
    case OpenStatus::Ok:
      r.table = std::make_unique<Table>(std::move(o.file), errors, name.substr(0, name.find('.')));
      return r;
    case OpenStatus::Missing:
      r.problem = "no " + name + " in " + dir.string() + ": " + missing_hint(name);
      return r;
    case OpenStatus::Locked:
      r.problem = name + " is in use by another program (a kestrin run?); export again once it has ended";
      return r;
    case OpenStatus::Corrupt:
      r.problem = name + " is not a readable dBASE table" + (o.problem.empty() ? "" : " (" + o.problem + ")");
      return r;
    case OpenStatus::Failed:
      break;
  }
  r.problem = "cannot open " + name + ": " + std::strerror(o.os_code);
  return r;
}

// The index of field `name` of the kind asked for, or the problem.
int field_of(const Table& t, const char* name, bool numeric, std::string& problem) {
  const int i = t.field_index(name);
  // A field that is not a number need not be text either, hence the extra test for type C.
  if (i >= 0 && t.is_numeric(i) == numeric && (numeric || t.field(i).type == 'C')) return i;
  // Keeps the first failure's text, so a caller can look up several fields and test the problem
  // once, before it uses any index.
  if (problem.empty())
    problem = t.file_name() + " has no " + (numeric ? "number" : "text") + " field " + name +
              ": it is not the table a kestrin run leaves";
  return -1;
}

// Whether a cell is above 0, as the comparison with 0 decides it (a NaN is not).
bool positive(const Numeric& v) {
  return v.is_whole() ? v.whole > 0 : v.decimal > 0.0;
}

// The name as the exports write it: UTF-8, no blanks around it, controls as blanks.
std::string town_name(std::string_view word, const Encoding& encoding) {
  // The scan below looks for UTF-8 byte patterns, so the conversion has to come first.
  std::string name = to_utf8(alltrim(word), encoding);
  for (std::size_t i = 0; i < name.size(); ++i) {
    // Where char is signed, bytes from 0x80 up would be negative and pass for controls without the
    // cast.
    const auto c = static_cast<unsigned char>(name[i]);
    if (c < 0x20 || c == 0x7F) {
      name[i] = ' ';
    } else if (c == 0xC2 && i + 1 < name.size() && static_cast<unsigned char>(name[i + 1]) < 0xA0) {
      // Two bytes become one: C2 85 turns into a blank, while C2 A0 stays.
      name.replace(i, 2, " ");  // U+0080 to U+009F
    }
  }
  return name;
}

// Which geo.dbf record places each words.dbf record, by its record number
// (0: none): the first whose WORD finds it in WORD order.
std::vector<std::uint32_t> placements(Table& words, Table& geo, int geo_word) {
  words.use_index("word", kRoutine);
  // Record numbers start at 1, so slot 0 stays unused: 3 records need 4 slots.
  std::vector<std::uint32_t> placed_by(static_cast<std::size_t>(words.reccount()) + 1, 0);
  for (std::uint32_t r = 1; r <= geo.reccount(); ++r) {
    geo.go_to(r);
    const std::uint32_t found = words.look_up(Value(std::string(geo.field_text(geo_word))), kRoutine);
    // If geo.dbf records 2 and 5 both find record 7, placed_by[7] stays 2.
    if (found != 0 && placed_by[found] == 0) placed_by[found] = r;
  }
  return placed_by;
}

// The links of the towns in the link matrix: the positive cells (row i,
// column Vj) for towns i < j, in the order of (i, j).
void add_links(Table& m, TownNetwork& net) {
  // 0 marks a column of no town, as town numbers start at 1.
  std::vector<std::uint32_t> town_of_column(static_cast<std::size_t>(m.fcount()), 0);
  std::vector<std::size_t> index_of;  // by town number
  for (std::size_t i = 0; i < net.towns.size(); ++i) {
    const Town& t = net.towns[i];
    const int c = m.field_index(variable_name(t.number));
    if (c >= 0 && m.is_numeric(c)) town_of_column[static_cast<std::size_t>(c)] = t.number;
    // Towns come in rising number, so this only grows the vector: towns 2 and 5 make it 3, then 6
    // long. In another order it would cut off entries already set.
    index_of.resize(t.number + 1, 0);
    index_of[t.number] = i;
  }
  MatrixCells cells;
  const bool zero_row = cells.has_zero_row(m);
  std::vector<int> columns;
  for (const Town& from : net.towns) {
    // Numbers rise, so every later town lacks a row as well.
    if (from.number > m.reccount()) break;
    m.go_to(from.number);
    columns.clear();
    if (zero_row) {
      for (int c : cells.differing(m)) columns.push_back(c);  // a stored 0 is no link
    } else {
      for (int c = 0; c < m.fcount(); ++c) columns.push_back(c);
    }
    const std::size_t first = net.links.size();
    for (int c : columns) {
      const std::uint32_t k = town_of_column[static_cast<std::size_t>(c)];
      // Drops columns of no town (0), the diagonal and the lower half: in row 5, towns 3 and 5 go
      // and town 9 can stay.
      if (k <= from.number || !positive(cells.value(m, c))) continue;
      net.links.push_back({index_of[from.number], index_of[k], number_text(cells.value(m, c))});
    }
    // Columns come in field order, which need not be town order. Only this row's links, from first
    // on, need sorting, as the rows already rise.
    std::sort(net.links.begin() + static_cast<std::ptrdiff_t>(first), net.links.end(),
              [](const Link& a, const Link& b) { return a.to < b.to; });
  }
}

}  // namespace

NetworkRead read_town_network(const std::filesystem::path& dir, const Encoding& encoding,
                              ErrorReport& errors) {
  NetworkRead result;
  Opened words = open_table(dir, "words.dbf", errors);
  // Each table is opened only if the one before it was, so at most one problem is set.
  Opened geo = words.table ? open_table(dir, "geo.dbf", errors) : Opened{};
  Opened matrix = geo.table ? open_table(dir, "coocc.dbf", errors) : Opened{};
  for (const Opened* o : {&words, &geo, &matrix})
    if (!o->problem.empty()) {
      result.problem = o->problem;
      return result;
    }
  Table& w = *words.table;
  Table& g = *geo.table;
  Table& m = *matrix.table;
  std::string problem;
  const int word = field_of(w, "WORD", false, problem);
  const int fractional = field_of(w, "FWORDCOUNT", true, problem);
  const int patents = field_of(w, "PATCOUNT", true, problem);
  const int whole = field_of(w, "WORDCOUNT", true, problem);
  const int latitude = field_of(g, "LATIT", true, problem);
  const int longitude = field_of(g, "LONGIT", true, problem);
  const int geo_word = field_of(g, "WORD", false, problem);
  if (!problem.empty()) {
    result.problem = problem;
    return result;
  }

  const std::vector<std::uint32_t> placed_by = placements(w, g, geo_word);
  TownNetwork net;
  net.whole_patents = w.field(patents).decimals == 0;
  net.whole_counts = w.field(whole).decimals == 0;
  // Rising k gives the towns the order that add_links relies on.
  for (std::uint32_t k = 1; k < placed_by.size(); ++k) {
    if (placed_by[k] == 0) continue;
    w.go_to(k);
    g.go_to(placed_by[k]);
    Town t;
    t.number = k;
    t.name = town_name(w.field_text(word), encoding);
    const Numeric lat = g.get(latitude).number();
    const Numeric lon = g.get(longitude).number();
    t.latitude = number_text(lat);
    t.longitude = number_text(lon);
    t.lat = lat.value();
    t.lon = lon.value();
    t.patents = number_text(w.get(patents).number());
    t.fractional = number_text(w.get(fractional).number());
    t.whole = number_text(w.get(whole).number());
    net.towns.push_back(std::move(t));
  }

  add_links(m, net);
  result.network = std::move(net);
  return result;
}

}  // namespace kestrin::exports
