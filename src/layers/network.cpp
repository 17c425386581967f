#include "layers/network.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "base/numeric.h"
#include "base/parallel.h"
#include "layers/waypoint.h"
#include "links/matrix_cells.h"
#include "links/numbering.h"
#include "text/copy_command.h"

namespace kestrin {

namespace {

// A record of the location table, in name order.
struct Location {
  std::string short_name;
  std::string latitude;
  std::string longitude;
  std::uint32_t row = 0;  // record of the link matrix; 0 when it has none
  int column = -1;        // field of the link matrix; -1 when it has none
};

// A positive cell: its row and which of the matrix's distinct values it
// holds (a matrix holds few: eight bytes a cell, where a million links
// make millions of cells).
struct PositiveCell {
  std::uint32_t row;
  std::uint32_t value;
};

struct PositiveCells {
  std::vector<std::vector<PositiveCell>> columns;  // by field, rows ascending
  std::vector<Numeric> values;
};

// Whether a cell is above 0, as the comparison with 0 decides it (a NaN is not).
bool positive(const Numeric& v) { return v.is_whole() ? v.whole > 0 : v.decimal > 0.0; }

// The positive cells of the link matrix, by field, rows ascending. Cells of
// fields that hold no number are passed over.
PositiveCells positive_cells(Table& matrix) {
  PositiveCells out;
  out.columns.resize(static_cast<std::size_t>(matrix.fcount()));
  MatrixCells cells;
  // The reader keeps one value for each distinct cell text: its address
  // names the value.
  std::unordered_map<const Numeric*, std::uint32_t> ids;
  const Numeric* last = nullptr;
  std::uint32_t last_id = 0;
  const bool zero_row = cells.has_zero_row(matrix);
  const auto take = [&](std::uint32_t r, int j) {
    const Numeric& v = cells.value(matrix, j);
    if (!positive(v)) return;
    if (&v != last) {
      auto [it, added] = ids.try_emplace(&v, static_cast<std::uint32_t>(out.values.size()));
      if (added) out.values.push_back(v);
      last = &v;
      last_id = it->second;
    }
    out.columns[static_cast<std::size_t>(j)].push_back({r, last_id});
  };
  for (std::uint32_t r = 1; r <= matrix.reccount(); ++r) {
    matrix.go_to(r);
    if (zero_row) {  // a stored 0 is not above 0: only the other cells are read
      for (int j : cells.differing(matrix)) take(r, j);
      continue;
    }
    for (int j = 0; j < matrix.fcount(); ++j)
      if (matrix.is_numeric(j)) take(r, j);
  }
  matrix.go_top();
  return out;
}

// The location table in name order (area 3, related into words.dbf).
std::vector<Location> locations_in_name_order(WorkAreas& a, const Table& matrix) {
  std::vector<Location> locations;
  a.select(3);
  a.go_top();
  while (!a.eof()) {
    Location l;
    l.short_name = short_name(a.text("WORD"));
    l.latitude = coordinate_text(a.num("LATIT"));
    l.longitude = coordinate_text(a.num("LONGIT"));
    Value related = a.get('b', "VARNAME");
    std::string var = related.is_text() ? trim(related.text()) : std::string();
    if (!var.empty()) {
      double number = val(std::string_view(var).substr(1)).value();
      if (number >= 1 && number <= matrix.reccount()) l.row = static_cast<std::uint32_t>(number);
      l.column = matrix.field_index(var);
    }
    locations.push_back(std::move(l));
    a.skip();
  }
  return locations;
}

// The end of a pair's lines after the name, for its cell: the same for
// every cell of one whole value and form, so laid out once for each.
class PairTails {
 public:
  const std::string& of(const Numeric& cell) {
    if (!cell.is_whole()) {
      other_ = text(cell);
      return other_;
    }
    auto [it, added] = wholes_.try_emplace({cell.whole, cell.width});
    if (added) it->second = text(cell);
    return it->second;
  }

 private:
  static std::string text(const Numeric& cell) {
    return ",weight = " + count_text(cell) + ",,," + size_text(cell) + ",";
  }
  std::map<std::pair<std::int64_t, int>, std::string> wholes_;
  std::string other_;
};

void emit_pair(Run& run, const Location& from, const Location& to, const std::string& tail, std::string& line) {
  const std::string name = from.short_name + "---" + to.short_name;
  line.assign("T,").append(from.latitude).append(",").append(from.longitude).append(",").append(name).append(tail);
  run.out.line(line);
  line.assign("T,").append(to.latitude).append(",").append(to.longitude).append(",").append(name).append(tail);
  line += '1';
  run.out.line(line);
  run.out.empty_line();
}

// The partners of location p (locations[p] has a row and a column): the
// locations from p on in name order whose row holds a positive cell in p's
// column, in name order, with the cell's value number.
void partners_of(std::size_t p, const std::vector<Location>& locations, const PositiveCells& cells,
                 const std::vector<std::vector<std::size_t>>& at_row,
                 std::vector<std::pair<std::size_t, std::uint32_t>>& partners) {
  partners.clear();
  for (const PositiveCell& cell : cells.columns[static_cast<std::size_t>(locations[p].column)])
    for (std::size_t m : at_row[cell.row])
      if (m >= p) partners.emplace_back(m, cell.value);
  std::sort(partners.begin(), partners.end(), [](const auto& x, const auto& y) { return x.first < y.first; });
}

// The spool bytes of the pair of `from` and `to`, as emit_pair() writes them.
void lay_out_pair(const Location& from, const Location& to, const std::string& tail, std::string& name,
                  std::string& out) {
  name.assign(from.short_name).append("---").append(to.short_name);
  out.append("\r\nT,").append(from.latitude).append(",").append(from.longitude).append(",").append(name).append(tail);
  out.append("\r\nT,").append(to.latitude).append(",").append(to.longitude).append(",").append(name).append(tail);
  out.append("1\r\n");
}

// Locations whose pairs are laid out at once on the workers: as many as
// hold about this many positive cells in their columns (at least one).
constexpr std::size_t kCellsAtOnce = 32768;

// Writes the pairs; returns how many.
std::uint64_t write_pairs(Run& run, Table& matrix) {
  const PositiveCells cells = positive_cells(matrix);
  std::vector<Location> locations = locations_in_name_order(run.areas, matrix);
  // The locations of each row of the link matrix, in name order.
  std::vector<std::vector<std::size_t>> at_row(static_cast<std::size_t>(matrix.reccount()) + 1);
  for (std::size_t p = 0; p < locations.size(); ++p)
    if (locations[p].row != 0) at_row[locations[p].row].push_back(p);
  const auto has_pairs = [&](std::size_t p) { return locations[p].row != 0 && locations[p].column >= 0; };

  std::vector<std::pair<std::size_t, std::uint32_t>> partners;
  std::uint64_t pairs = 0;
  if (run.out.echo()) {  // each line to the screen too, one after another
    PairTails tails;
    std::string line;
    for (std::size_t p = 0; p < locations.size(); ++p) {
      if (!has_pairs(p)) continue;
      partners_of(p, locations, cells, at_row, partners);
      for (const auto& [m, value] : partners)
        emit_pair(run, locations[p], locations[m], tails.of(cells.values[value]), line);
      pairs += partners.size();
    }
    return pairs;
  }
  // The end of the lines of each distinct value, laid out once.
  std::vector<std::string> tails(cells.values.size());
  {
    PairTails made;
    for (std::size_t v = 0; v < tails.size(); ++v) tails[v] = made.of(cells.values[v]);
  }
  // The pairs of a run of locations are laid out side by side, each
  // location's into a text of its own, then spooled in name order.
  std::vector<std::string> texts;
  std::vector<std::uint64_t> counts;
  for (std::size_t first = 0; first < locations.size();) {
    std::size_t last = first;
    for (std::size_t held = 0; last < locations.size() && (last == first || held < kCellsAtOnce); ++last)
      if (has_pairs(last)) held += cells.columns[static_cast<std::size_t>(locations[last].column)].size();
    texts.assign(last - first, std::string());
    counts.assign(last - first, 0);
    parallel_for(last - first, 1, [&](std::size_t from, std::size_t to) {
      std::vector<std::pair<std::size_t, std::uint32_t>> own;
      std::string name;
      for (std::size_t i = from; i < to; ++i) {
        const std::size_t p = first + i;
        if (!has_pairs(p)) continue;
        partners_of(p, locations, cells, at_row, own);
        for (const auto& [m, value] : own) lay_out_pair(locations[p], locations[m], tails[value], name, texts[i]);
        counts[i] = own.size();
      }
    });
    for (std::size_t i = 0; i < texts.size(); ++i) {
      run.out.laid_out_lines(texts[i]);
      pairs += counts[i];
    }
    first = last;
  }
  return pairs;
}

}  // namespace

std::string short_name(std::string_view word) {
  std::string name = trim(word);
  std::size_t at = name.find(", ");
  if (at == std::string::npos) return std::string();
  return name.substr(0, at);
}

void network_layer(Run& run) {
  WorkAreas& a = run.areas;
  run.out.open_spool("network.txt");
  run.out.set_spooling(true);
  run.out.empty_line();
  a.select(1);
  a.use("coocc");
  a.select(2);
  a.use("words");
  a.eval([&] { a.set("VARNAME", Value(variable_name(a.recno()))); });
  a.create_index("word3", "word");
  a.select(3);
  a.use("geo");
  a.create_index("word2", "word");
  a.clear_relation();
  a.set_relation('b', "word");
  run.summary.track_pairs = 0;
  if (Table* matrix = a.table(1)) run.summary.track_pairs = write_pairs(run, *matrix);
  run.out.close_spool();
  run.out.set_spooling(false);
}

void append_network(Run& run) {
  static const char* const kCommands[] = {
      "copy ztest.txt+network.txt ztest.txt",
      "copy iztest.txt+network.txt iztest.txt",
      "copy patents.txt+network.txt patents.txt",
      "copy ipatents.txt+network.txt ipatents.txt",
  };
  for (const char* command : kCommands) run_copy_command(run.dir, command, run.errors);
}

}  // namespace kestrin
