// The cells of a screen: rows x cols bytes, each with its attribute, as the
// consoles on a terminal keep them to draw from (again after a resize or a
// suspend) and to draw lazily.
//
// Rows are kept in a ring, so scrolling up one row costs one row, not the
// screen. Writes are cut at the edges. Resizing keeps every cell at its row
// and column (cut or blank-filled at the right and the bottom), or, with
// `drop_top`, drops that many rows at the top first, as a terminal keeps the
// newest lines of scrolled output.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "run/console.h"

namespace kestrin {

class ScreenGrid {
 public:
  struct Cell {
    char ch = ' ';
    Attr attr = Attr::Normal;
    bool operator==(const Cell&) const = default;
  };

  ScreenGrid(int rows, int cols);

  int rows() const { return rows_; }
  int cols() const { return cols_; }
  void clear();
  void write(int row, int col, std::string_view text, Attr attr);
  void scroll_up();  // row 0 goes, a blank row comes in at the bottom
  void resize(int rows, int cols, int drop_top = 0);

  // The cols cells of a row, 0 <= row < rows.
  const Cell* row(int r) const { return lines_[index(r)].data(); }
  // The row's characters without the blanks at its end.
  std::string row_text(int r) const;

 private:
  std::size_t index(int r) const { return static_cast<std::size_t>((top_ + r) % rows_); }

  int rows_, cols_;
  int top_ = 0;  // the ring's slot that holds row 0
  std::vector<std::vector<Cell>> lines_;
};

}  // namespace kestrin
