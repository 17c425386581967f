#include "links/export.h"

#include <optional>
#include <string>
#include <vector>

#include "base/numeric.h"
#include "links/matrix_cells.h"
#include "links/remove_file.h"
#include "text/copy_out.h"

namespace kestrin {

namespace {

const char kSpool[] = "temp.txt";

RuntimeError not_a_number() {
  return RuntimeError{.subsystem = "BASE", .code = 1099, .description = "Argument error", .operation = "STR",
                      .routine = "STR"};
}

// The row text of a record whose every cell holds the stored 0, and where
// each cell's text begins in it; the text of any row is cut from it around
// the cells that differ.
struct ZeroLine {
  std::string text;
  std::vector<std::size_t> start;  // by field, and the end of the text last

  ZeroLine(const Table& t, const MatrixCells& cells) {
    for (int j = 0; j < t.fcount(); ++j) {
      if (j > 0) text += ',';
      start.push_back(text.size());
      text += cells.zero_text(j);
    }
    start.push_back(text.size());
  }
  // Fields [from, to) as they stand in it, the comma after each but the last field's.
  void append(std::string& row, int from, int to) const {
    if (from < to)
      row.append(text, start[static_cast<std::size_t>(from)],
                 start[static_cast<std::size_t>(to)] - start[static_cast<std::size_t>(from)]);
  }
};

// The row text of the current record of `t`: its cells' texts joined by ",".
std::string row_text(Run& run, const Table& t, MatrixCells& cells, std::optional<ZeroLine>& zeros) {
  std::string row;
  if (cells.has_zero_row(t)) {  // every field numeric: the cells that hold 0 need no reading
    if (!zeros) zeros.emplace(t, cells);
    int from = 0;
    for (int j : cells.differing(t)) {
      zeros->append(row, from, j);
      row += cells.text(t, j);
      if (j + 1 < t.fcount()) row += ',';
      from = j + 1;
    }
    zeros->append(row, from, t.fcount());
    return row;
  }
  for (int j = 0; j < t.fcount(); ++j) {
    if (j > 0) row += ',';
    if (t.is_numeric(j))
      row += cells.text(t, j);
    else
      run.errors.raise(not_a_number());  // Quit is its only choice
  }
  return row;
}

}  // namespace

void export_links(Run& run) {
  WorkAreas& a = run.areas;
  a.select(1);
  a.use("coocc");
  for (int k = 1; !a.eof(); ++k) {
    a.set(a.fieldname(k), Value(whole(0)));
    a.skip();
  }
  a.go_top();
  remove_file(run, kSpool);
  run.out.open_spool(kSpool);
  run.out.set_spooling(true);
  if (const Table* t = a.table(1)) {
    MatrixCells cells;
    std::optional<ZeroLine> zeros;
    while (!a.eof()) {
      run.out.line(row_text(run, *t, cells, zeros));
      a.skip();
    }
    run.summary.matrix_rows = t->reccount();
  }
  run.out.empty_line();
  run.out.close_spool();
  run.out.set_spooling(false);
  a.close_area();
  copy_out(run.dir, kSpool, "coocc.txt", run.errors);
  a.use("coocc");
}

}  // namespace kestrin
