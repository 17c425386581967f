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

#include <memory>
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
  const Numeric& value(const Table& t, int j) { return entry(t, j, t.record_bytes()).value; }
  // Its default text form without blanks on either side.
  const std::string& text(const Table& t, int j) { return text(t, j, t.record_bytes()); }
  // The same of field j in `record`, the bytes of a whole record of t
  // (flag first): a reader of its own on each thread reads records side
  // by side, the table only read.
  const std::string& text(const Table& t, int j, std::string_view record) {
    Entry& e = entry(t, j, record);
    if (!e.has_text) lay_out(e);
    return e.text;
  }

  MatrixCells() = default;
  // A reader of the same table with no texts read yet, that knows the
  // zero row as this one does (for another thread).
  MatrixCells another() const;

  // Whether rows can be read against the zero row: every field numeric,
  // and the 0 of each form fits it.
  bool has_zero_row(const Table& t);
  // The fields of the current record of t whose bytes differ from the zero
  // row, ascending. Precondition: has_zero_row(t).
  const std::vector<int>& differing(const Table& t) { return differing(t.record_bytes()); }
  // The same of `record`, the bytes of a whole record of the table.
  const std::vector<int>& differing(std::string_view record);
  // The text of the stored 0 of field j, as text() gives it.
  const std::string& zero_text(int j) const { return zero_->texts[static_cast<std::size_t>(j)]; }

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
  Entry& entry(const Table& t, int j, std::string_view record) {
    if (by_field_.empty()) take_forms(t);
    Form& form = *by_field_[static_cast<std::size_t>(j)];
    const FieldLayout& f = t.file().fields()[static_cast<std::size_t>(j)];
    const std::string_view raw =
        record.substr(static_cast<std::size_t>(f.offset), static_cast<std::size_t>(f.def.width));
    if (form.last != nullptr && *form.last_text == raw) return *form.last;
    return look_up(form, raw);
  }
  void take_forms(const Table& t);
  static void lay_out(Entry& e);
  // The entry of a text other than the last one of its form: read as
  // Table::get reads a numeric field.
  Entry& look_up(Form& form, std::string_view raw);

  std::vector<Form> forms_;
  std::vector<Form*> by_field_;
  // The zero row, once has_zero_row() has been asked (zero_state_ 0: not
  // yet known, 1 usable, 2 not); readers made by another() share it.
  struct ZeroRow {
    std::string bytes;
    std::vector<int> field_at;        // by byte of the record: its field (-1: the flag)
    std::vector<std::size_t> end_of;  // by field: the byte after it
    std::vector<std::string> texts;   // by field: the text of its 0
  };
  int zero_state_ = 0;
  std::shared_ptr<const ZeroRow> zero_;
  std::vector<int> differing_;
};

}  // namespace kestrin
