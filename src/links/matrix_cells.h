// Reading the cells of a link matrix fast: a matrix holds few distinct cell
// texts (most cells are "     0"), so each distinct text of a field form is
// read by the table layer and laid out once, then looked up.
//
// Values and texts are exactly those of Table::get and alltrim(str(value)).
// Precondition: field j is numeric. A reader serves one table; its field
// forms are taken at the first read.
#pragma once

#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "tables/numeric.h"
#include "tables/table.h"

namespace kestrin {

class MatrixCells {
 public:
  // The value of field j (0-based) in the current record of t.
  const Numeric& value(const Table& t, int j) { return entry(t, j).value; }
  // Its default text form without blanks on either side.
  const std::string& text(const Table& t, int j);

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
  Entry& entry(const Table& t, int j);

  std::vector<Form> forms_;
  std::vector<Form*> by_field_;
};

}  // namespace kestrin
