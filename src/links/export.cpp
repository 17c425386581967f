#include "links/export.h"

#include "links/matrix_cells.h"
#include "links/remove_file.h"
#include "tables/numeric.h"
#include "text/copy_out.h"

namespace kestrin {

namespace {

const char kSpool[] = "temp.txt";

RuntimeError not_a_number() {
  RuntimeError e;
  e.subsystem = "BASE";
  e.code = 1099;
  e.description = "Argument error";
  e.operation = "STR";
  e.routine = "STR";
  return e;
}

// The row text of the current record of `t`: its cells' texts joined by ",".
std::string row_text(Run& run, const Table& t, MatrixCells& cells) {
  std::string row;
  if (cells.has_zero_row(t)) {  // every field numeric: the cells that hold 0 need no reading
    const std::vector<int>& differing = cells.differing(t);
    std::size_t next = 0;
    for (int j = 0; j < t.fcount(); ++j) {
      if (j > 0) row += ',';
      if (next < differing.size() && differing[next] == j) {
        row += cells.text(t, j);
        ++next;
      } else {
        row += cells.zero_text(j);
      }
    }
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
    while (!a.eof()) {
      run.out.line(row_text(run, *t, cells));
      a.skip();
    }
  }
  run.out.empty_line();
  run.out.close_spool();
  run.out.set_spooling(false);
  a.close_area();
  copy_out(run.dir, kSpool, "coocc.txt", run.errors);
  a.use("coocc");
}

}  // namespace kestrin
