#include "links/export.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/numeric.h"
#include "base/parallel.h"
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

// The row text of `record`, a record of `t` whose fields are all numeric
// and read against the zero row, appended to `row`.
void append_row_text(const Table& t, std::string_view record, MatrixCells& cells, const ZeroLine& zeros,
                     std::string& row) {
  int from = 0;
  for (int j : cells.differing(record)) {
    zeros.append(row, from, j);
    row += cells.text(t, j, record);
    if (j + 1 < t.fcount()) row += ',';
    from = j + 1;
  }
  zeros.append(row, from, t.fcount());
}

// The row text of the current record of `t`: its cells' texts joined by ",".
std::string row_text(Run& run, const Table& t, MatrixCells& cells, std::optional<ZeroLine>& zeros) {
  std::string row;
  if (cells.has_zero_row(t)) {  // every field numeric: the cells that hold 0 need no reading
    if (!zeros) zeros.emplace(t, cells);
    append_row_text(t, t.record_bytes(), cells, *zeros, row);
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

// Rows laid out at once on the workers, then spooled in row order.
constexpr std::uint32_t kRowsAtOnce = 256;
constexpr std::size_t kRowsAPiece = 8;

// With echo off, a matrix read against the zero row, no filter and no
// order, the rows from the current one on are laid out on the workers from
// the mapped records, a batch at a time, and spooled in row order, each as
// its line() spools it (CR LF and the text, the write gate asked once).
// Returns the record the rows of the walk go on from: past the last when
// all are spooled; the first of a batch the mapping does not hold whole (a
// file cut short meanwhile), whose read then reports as the walk's does.
// The pages of a batch spooled are let go of.
std::uint32_t spool_rows_laid_out(Run& run, Table& t, MatrixCells& cells, std::optional<ZeroLine>& zero_line) {
  const std::uint32_t n = t.reccount();
  std::uint32_t next = t.recno();
  if (run.out.echo() || t.has_filter() || t.order() != nullptr || next < 1 || next > n || !cells.has_zero_row(t))
    return next;
  if (!zero_line) zero_line.emplace(t, cells);
  const ZeroLine& zeros = *zero_line;
  const auto length = static_cast<std::size_t>(t.file().record_length());
  std::vector<std::string> rows;
  while (next <= n) {
    const std::string_view in_place = t.file().records_in_place();
    if (in_place.size() < static_cast<std::size_t>(n) * length) return next;
    const std::uint32_t count = std::min(kRowsAtOnce, n - next + 1);
    rows.assign(count, std::string());
    parallel_for(count, kRowsAPiece, [&](std::size_t from, std::size_t to) {
      MatrixCells own = cells.another();  // each thread reads with a reader of its own
      for (std::size_t i = from; i < to; ++i) {
        rows[i] = "\r\n";
        append_row_text(t, in_place.substr((next - 1 + i) * length, length), own, zeros, rows[i]);
      }
    });
    if (!t.file().intact()) return next;
    for (const std::string& row : rows) run.out.laid_out_lines(row);
    t.file().let_go_of_pages((next - 1) * length, count * length);
    next += count;
  }
  return next;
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
  if (Table* t = a.table(1)) {
    MatrixCells cells;
    std::optional<ZeroLine> zeros;
    if (const std::uint32_t next = spool_rows_laid_out(run, *t, cells, zeros); next != t->recno()) a.go_to(next);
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
