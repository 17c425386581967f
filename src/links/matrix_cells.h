// Reading the cells of a link matrix fast: a matrix holds few distinct cell
// texts (most cells are "     0"), so each distinct text of a field form is
// read by the table layer and laid out once, then looked up.
//
// Values and texts are exactly those of Table::get and alltrim(str(value)).
// Precondition: field j is numeric. A reader serves one table; its field
// forms are taken at the first read.
//
// A row is also read as a whole against the zero row, the record whose
// every cell holds the stored 0 of its form: its bytes are compared eight
// at a time and only the cells that differ are looked at one by one.
#pragma once

#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "base/numeric.h"
#include "tables/table.h"

namespace kestrin {

class MatrixCells {
 public:
  // The value of field j (0-based) in the current record of t.
  const Numeric& value(const Table& t, int j) { return entry(t, j).value; }
  // Its default text form without blanks on either side.
  const std::string& text(const Table& t, int j) {
    Entry& e = entry(t, j);
    if (!e.has_text) lay_out(e);
    return e.text;
  }

  // Whether rows can be read against the zero row: every field numeric,
  // and the 0 of each form fits it.
  bool has_zero_row(const Table& t);
  // The fields of the current record of t whose bytes differ from the zero
  // row, ascending. Precondition: has_zero_row(t).
  const std::vector<int>& differing(const Table& t);
  // The text of the stored 0 of field j, as text() gives it.
  const std::string& zero_text(int j) const { return zero_texts_[static_cast<std::size_t>(j)]; }

 private:
  struct Entry {
    Numeric value;
    std::string text;
    bool has_text = false;
  };
  // The texts met in the fields of one form (width, decimals); the last
  // one found is tried first, since neighbouring cells mostly agree.
  struct Form {
    int width = 0;
    int decimals = 0;
    std::unordered_map<std::string, Entry> texts;
    const std::string* last_text = nullptr;
    Entry* last = nullptr;
  };
  Entry& entry(const Table& t, int j) {
    if (by_field_.empty()) take_forms(t);
    Form& form = *by_field_[static_cast<std::size_t>(j)];
    const std::string_view raw = t.field_text(j);
    if (form.last != nullptr && *form.last_text == raw) return *form.last;
    return look_up(t, j, form, raw);
  }
  void take_forms(const Table& t);
  static void lay_out(Entry& e);
  // The entry of a text other than the last one of its form.
  Entry& look_up(const Table& t, int j, Form& form, std::string_view raw);

  std::vector<Form> forms_;
  std::vector<Form*> by_field_;
  // The zero row, once has_zero_row() has been asked: 0 not yet known,
  // 1 usable, 2 not.
  int zero_state_ = 0;
  std::string zero_row_;
  std::vector<int> field_at_;       // by byte of the record: its field (-1: the flag)
  std::vector<std::size_t> end_of_;  // by field: the byte after it
  std::vector<std::string> zero_texts_;
  std::vector<int> differing_;
};

}  // namespace kestrin
