// An in-memory screen of rows x cols cells, each a byte with an attribute,
// for tests: keys come from a queue filled beforehand (EndOfInput once it is
// empty), and every echoed line is also kept in a log.
//
// It behaves as the terminal does: clear blanks every cell and homes the
// cursor; write_at cuts at the right edge; echo_line moves to the start of
// the next row, scrolling the screen up one row on the last row; the message
// box is drawn into the cells and what it covered is put back afterwards.
#pragma once

#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "run/console.h"

namespace kestrin {

class MemoryConsole : public Console {
 public:
  explicit MemoryConsole(int rows = 25, int cols = 80);

  int rows() const override { return rows_; }
  int cols() const override { return cols_; }
  void clear() override;
  void write_at(int row, int col, std::string_view text, Attr attr = Attr::Normal) override;
  void move_cursor(int row, int col) override;
  Key read_key() override;
  void restore() override { ++restores_; }
  void echo_line(std::string_view text) override;

  // Keys to be read, in order.
  void feed(Key k) { keys_.push_back(k); }
  void feed(KeyCode code) { keys_.push_back(key(code)); }
  void type(std::string_view chars);  // each byte one character key
  std::size_t keys_left() const { return keys_.size(); }

  // The screen.
  std::string row_text(int row) const;                         // all cols cells of the row
  std::string text_at(int row, int col, int length) const;     // `length` cells from (row, col)
  Attr attr_at(int row, int col) const;
  int cursor_row() const { return cursor_row_; }
  int cursor_col() const { return cursor_col_; }
  struct Position {
    int row, col;
    bool operator==(const Position&) const = default;
  };
  // Where the cursor was each time a key was read, in order.
  const std::vector<Position>& read_positions() const { return read_positions_; }

  // What happened.
  const std::vector<std::string>& echoed() const { return echoed_; }  // every echoed line, uncut
  int clears() const { return clears_; }
  int restores() const { return restores_; }
  int boxes_shown() const { return boxes_shown_; }  // times the message box appeared
  bool box_on_screen() const { return saved_.has_box; }

 protected:
  void draw_box(const std::vector<std::string>& lines, const std::vector<std::string>& choices,
                int highlighted) override;
  void remove_box() override;

 private:
  struct Cell {
    char ch = ' ';
    Attr attr = Attr::Normal;
  };
  struct Saved {
    bool has_box = false;
    std::vector<Cell> cells;
    int row = 0, col = 0;
  };
  Cell& cell(int row, int col) { return cells_[static_cast<std::size_t>(row * cols_ + col)]; }
  const Cell& cell(int row, int col) const { return cells_[static_cast<std::size_t>(row * cols_ + col)]; }

  int rows_, cols_;
  std::vector<Cell> cells_;
  int cursor_row_ = 0, cursor_col_ = 0;
  std::deque<Key> keys_;
  std::vector<std::string> echoed_;
  std::vector<Position> read_positions_;
  int clears_ = 0, restores_ = 0, boxes_shown_ = 0;
  Saved saved_;
};

}  // namespace kestrin
