/*
 * Keeps the cells in a ring: row r lies in slot (top_ + r) % rows_, so scrolling moves top_ and
 * not the cells. Sizes are raised to at least 1, which keeps that modulo defined.
 */
#include "run/screen_grid.h"

#include <algorithm>

namespace kestrin {

ScreenGrid::ScreenGrid(int rows, int cols)
    : rows_(std::max(rows, 1)),
      cols_(std::max(cols, 1)),
      lines_(static_cast<std::size_t>(rows_), std::vector<Cell>(static_cast<std::size_t>(cols_))) {}

void ScreenGrid::clear() {
  for (auto& line : lines_) std::fill(line.begin(), line.end(), Cell{});
  top_ = 0;
}

void ScreenGrid::write(int row, int col, std::string_view text, Attr attr) {
  if (row < 0 || row >= rows_) return;
  std::vector<Cell>& line = lines_[index(row)];
  const int first = std::max(0, -col);  // characters left of the screen
  const int start = std::max(col, 0);
  // With col -2 and the text "abcd", first is 2 and start 0, so "cd" lands in columns 0 and 1.
  // When nothing falls on the screen n is 0 or less and the loop does not run.
  const int n = std::min(cols_ - start, static_cast<int>(text.size()) - first);
  for (int i = 0; i < n; ++i)
    line[static_cast<std::size_t>(start + i)] = Cell{text[static_cast<std::size_t>(first + i)], attr};
}

void ScreenGrid::scroll_up() {
  // Blanked before top_ moves on, because this slot then becomes the bottom row.
  std::fill(lines_[index(0)].begin(), lines_[index(0)].end(), Cell{});
  top_ = (top_ + 1) % rows_;
}

void ScreenGrid::resize(int rows, int cols, int drop_top) {
  rows = std::max(rows, 1);
  cols = std::max(cols, 1);
  drop_top = std::clamp(drop_top, 0, rows_);
  std::vector<std::vector<Cell>> lines;
  lines.reserve(static_cast<std::size_t>(rows));
  for (int r = 0; r < rows; ++r) {
    std::vector<Cell> line(static_cast<std::size_t>(cols));
    if (r + drop_top < rows_) {
      const Cell* old = row(r + drop_top);
      std::copy(old, old + std::min(cols, cols_), line.begin());
    }
    lines.push_back(std::move(line));
  }
  // Replaced only after the copying, since row() reads through the old top_ and rows_.
  lines_ = std::move(lines);
  rows_ = rows;
  cols_ = cols;
  top_ = 0;
}

std::string ScreenGrid::row_text(int r) const {
  const Cell* cells = row(r);
  int end = cols_;
  while (end > 0 && cells[end - 1].ch == ' ') --end;
  std::string text;
  text.reserve(static_cast<std::size_t>(end));
  for (int c = 0; c < end; ++c) text += cells[c].ch;
  return text;
}

}  // namespace kestrin
