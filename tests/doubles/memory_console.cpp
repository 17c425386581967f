/*
 * Keeps a screen as one row-major vector of cells and lets tests inspect it. Text enters through
 * write_at, which echo_line also uses after moving or scrolling to its row. draw_box copies cells
 * and cursor before the base class draws over them, and remove_box puts that copy back.
 */
#include "doubles/memory_console.h"

#include <algorithm>

namespace kestrin {

// Sizes below 1 become 1, so there is always a cell. cells_ is sized from rows_ and cols_, which
// must therefore stay declared before it.
MemoryConsole::MemoryConsole(int rows, int cols)
    : rows_(std::max(rows, 1)), cols_(std::max(cols, 1)), cells_(static_cast<std::size_t>(rows_ * cols_)) {}

void MemoryConsole::clear() {
  std::fill(cells_.begin(), cells_.end(), Cell{});
  cursor_row_ = 0;
  cursor_col_ = 0;
  ++clears_;
}

void MemoryConsole::write_at(int row, int col, std::string_view text, Attr attr) {
  cursor_row_ = row;
  cursor_col_ = col;
  for (char c : text) {
    // Characters off the screen are dropped but still advance the cursor, up to cols_: "abc" at
    // column 78 of 80 stores "ab" and leaves the cursor at 80.
    if (row >= 0 && row < rows_ && cursor_col_ >= 0 && cursor_col_ < cols_) cell(row, cursor_col_) = Cell{c, attr};
    if (cursor_col_ < cols_) ++cursor_col_;
  }
}

void MemoryConsole::move_cursor(int row, int col) {
  cursor_row_ = row;
  cursor_col_ = col;
}

Key MemoryConsole::read_key() {
  // Logged before the queue is looked at, so a read that gets EndOfInput counts too.
  read_positions_.push_back({cursor_row_, cursor_col_});
  if (keys_.empty()) return key(KeyCode::EndOfInput);
  Key k = keys_.front();
  keys_.pop_front();
  return k;
}

void MemoryConsole::echo_line(std::string_view text) {
  echoed_.emplace_back(text);
  if (cursor_row_ < rows_ - 1) {
    ++cursor_row_;
  } else {
    // Each row moves up by one and the last is blanked; the forward move is sound because the
    // target lies before the source.
    std::move(cells_.begin() + cols_, cells_.end(), cells_.begin());
    std::fill(cells_.end() - cols_, cells_.end(), Cell{});
    cursor_row_ = rows_ - 1;
  }
  write_at(cursor_row_, 0, text);
}

void MemoryConsole::type(std::string_view chars) {
  // The cast keeps bytes from 0x80 up from turning negative.
  for (char c : chars) keys_.push_back(char_key(static_cast<unsigned char>(c)));
}

std::string MemoryConsole::row_text(int row) const { return text_at(row, 0, cols_); }

std::string MemoryConsole::text_at(int row, int col, int length) const {
  std::string s;
  if (row < 0 || row >= rows_) return s;
  // Clipped at both edges: column -2 with length 5 gives the three cells 0 to 2.
  for (int c = std::max(col, 0); c < std::min(col + length, cols_); ++c) s += cell(row, c).ch;
  return s;
}

Attr MemoryConsole::attr_at(int row, int col) const {
  if (row < 0 || row >= rows_ || col < 0 || col >= cols_) return Attr::Normal;
  return cell(row, col).attr;
}

void MemoryConsole::draw_box(const std::vector<std::string>& lines, const std::vector<std::string>& choices,
                             int highlighted) {
  // Saved on the first draw only; a redraw would otherwise save the box itself as the background.
  if (!saved_.has_box) {
    saved_ = Saved{true, cells_, cursor_row_, cursor_col_};
    ++boxes_shown_;
  }
  Console::draw_box(lines, choices, highlighted);
}

void MemoryConsole::remove_box() {
  if (!saved_.has_box) return;
  cells_ = std::move(saved_.cells);
  cursor_row_ = saved_.row;
  cursor_col_ = saved_.col;
  saved_ = Saved{};
}

}  // namespace kestrin
