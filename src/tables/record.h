// Bulk work on a table's records: a field resolved once by its name
// (Table::field_ref) and the fields of a record's bytes read through it as
// typed values, with no name looked up and nothing allocated per record.
//
// A Record is a view of one record's bytes (flag first) as the table layer
// gives them (Table::record, Table::current); it stays valid until the
// table is changed or the next record is read. The end position's record
// is blanks: a C field reads blanks, an N field 0.
#pragma once

#include <cstdint>
#include <string_view>

#include "base/numeric.h"

namespace kestrin {

// Where a field lies in its table's records, and its kind.
struct FieldRef {
  int index = -1;    // 0-based field number
  int offset = 0;    // of its text within the record (the flag is byte 0)
  int width = 0;
  int decimals = 0;
  char type = 'C';

  bool numeric() const { return type == 'N' || type == 'F'; }
};

class Record {
 public:
  Record() = default;
  explicit Record(std::string_view bytes) : bytes_(bytes) {}

  std::string_view bytes() const { return bytes_; }
  bool deleted() const { return !bytes_.empty() && bytes_[0] == '*'; }
  // The field's text, exactly its width.
  std::string_view text(const FieldRef& f) const {
    return bytes_.substr(static_cast<std::size_t>(f.offset), static_cast<std::size_t>(f.width));
  }
  // The value of a numeric field, as the table layer reads it (read_field).
  Numeric number(const FieldRef& f) const { return read_field(text(f), f.width, f.decimals); }

 private:
  std::string_view bytes_;
};

}  // namespace kestrin
