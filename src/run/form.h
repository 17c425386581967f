// Entry fields and the editing of a form (the list of fields created since
// the form was last emptied, edited in creation order).
//
// A numeric field is 10 columns wide and shows its Numeric right-aligned; it
// accepts digits, "+" and "-". A text field is as wide as its string's value
// when created and accepts any character of codes 32 to 255. Fields are
// drawn black on white.
//
// Editing starts in the first field with the cursor at its first column, in
// overwrite mode. Keys:
//   Enter               next field; on the last one, the form ends
//   Down, Tab           next field; on the last one, the same field again
//   Up, Shift+Tab       previous field; on the first one, the same field again
//   Ctrl+Home           the first field
//   Page Up/Down, Ctrl+W  the form ends
//   Esc (or the end of input)  the active field's changes are discarded and the form ends
//   Left, Right, Home, End      cursor within the field (End: after the last non-blank)
//   Ctrl+Left, Ctrl+Right       start of the word left / of the next word right
//   Backspace, Del      delete left of / under the cursor
//   Ctrl+T              delete from the cursor to the start of the next word
//   Ctrl+Y              delete to the end of the field
//   Ctrl+Backspace      delete from the start of the word left to the cursor
//   Ctrl+U              undo the changes made to the active field
//   Ins                 toggle insert mode; "Ins" or three blanks at row 0, column 60
// A character is placed at the cursor (overwriting, or inserting and dropping
// the last); in a numeric field the first character typed before any cursor
// movement or deletion blanks the field first. A character placed in the last
// column leaves the field as Enter does. In a numeric field "." and "," show
// the number so far right-aligned (0 in a field still untouched) and put the
// cursor past the last column, where characters are ignored.
//
// Leaving a field other than by Esc, when its text was changed, stores the
// field's value into the bound variable and shows it again: for a numeric
// field the digits read left to right, blanks and signs left out, negative
// when the text holds a "-", as a whole number; for a text field its text.
#pragma once

#include <string>
#include <vector>

#include "base/numeric.h"
#include "run/console.h"

namespace kestrin {

class Form {
 public:
  explicit Form(Console& console) : console_(console) {}

  // Creates a field at (row, col) bound to `var` and shows it. The variable
  // must outlive the form's editing.
  void add_numeric(int row, int col, Numeric& var);
  void add_text(int row, int col, std::string& var);

  // Edits the fields until the form ends; the cursor is left where it was at
  // the end. A form without fields ends at once.
  void edit();

  // Empties the form.
  void clear() { fields_.clear(); }
  std::size_t size() const { return fields_.size(); }

  static constexpr int kNumericWidth = 10;

 private:
  struct Field {
    int row = 0, col = 0;
    Numeric* number = nullptr;  // bound variable of a numeric field
    std::string* text = nullptr;  // bound variable of a text field
    std::string shown;            // the field's text as shown when not being edited
    int width() const { return static_cast<int>(shown.size()); }
  };
  enum class Leave { Next, NextOrStay, Previous, First, End, Escape };

  Leave edit_field(Field& f);
  void show(const Field& f, const std::string& text);
  void store(Field& f, const std::string& text);

  Console& console_;
  std::vector<Field> fields_;
  bool insert_ = false;
};

// The value of a numeric field's text: its digits read left to right, every
// other character left out, negative when a "-" is among them.
Numeric numeric_field_value(const std::string& text);

}  // namespace kestrin
