// Appending a comma-separated text file to a table (__DBDELIM, append
// direction): one record per line, columns into the fields in field order.
//
// Contract:
// - A line ends at CR LF only; a lone CR or LF is an ordinary character. A
//   0x1A that is the file's last byte is ignored. A last line without CR LF
//   gives a record; a file ending with CR LF gives no extra one; an empty
//   line gives a record.
// - A column: blanks at its start skipped; a double quote starts a quoted
//   text running to the next double quote (the rest up to the next comma is
//   skipped); otherwise the text runs to the next comma. The line's end ends
//   the text.
// - C field of width w: the first w characters, blank-padded. N field
//   N(w,d): VAL of the first w characters, stored as its field text; a
//   number that does not fit is stored as 0 without a report. Fields a line
//   does not reach: blanks in C fields, 0 in N fields.
// - The file is read in chunks. The lines a chunk holds whole are laid out
//   on the machine's cores, some thousands at a time; a line that runs
//   across chunks is read column by column as it comes, so that memory
//   does not grow with the length of a line. The records are appended in
//   their order in batches of about 1 MiB, each with one append (a failure
//   reports the batch).
// - A file that cannot be opened: "Error DELIM/1001  Open error: geo2.txt"
//   (DOS code; anything but a regular file is no file to open, found
//   without waiting: 22, or 21 for a folder), Quit/Retry/Default; after
//   "Default" nothing is appended and the result is false. The file is read
//   as far as it reached when it was opened.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "tables/dbf_file.h"
#include "tables/table.h"

namespace kestrin {

// Appends every line of `file` to `table`; `shown` is the file name for the
// error report (e.g. "geo2.txt").
bool append_delimited(Table& table, const std::filesystem::path& file, const std::string& shown,
                      ErrorReport& errors);

// Fills `record` (flag byte first; already a blank record of the table's
// layout) from one line's columns.
void fill_from_line(std::string_view line, const std::vector<FieldLayout>& fields, std::string& record);

// The same from a line fed in pieces of any size (its bytes without the
// CR LF), holding no more of it than each field's width: a line of any
// length costs a record's memory.
class LineColumns {
 public:
  // `fields` must outlive this; `blank` is the table's blank record.
  LineColumns(const std::vector<FieldLayout>& fields, std::string blank);
  void feed(std::string_view bytes);
  // Whether a byte of the line has come since the last finish.
  bool fed() const { return fed_; }
  // Appends the line's record to `out` and starts the next line.
  void finish(std::string& out);

 private:
  enum class State { Blanks, Plain, Quoted, AfterQuote, Done };
  void reset();
  void keep(std::string_view bytes);  // into the field's text, up to its width
  void store(std::string_view last);  // the field's text ends with `last`
  void next_field();

  const std::vector<FieldLayout>& fields_;
  std::string empty_;    // the record of a line that reaches no field
  std::string record_;
  std::string text_;     // the first bytes of the field at hand, while its end is to come
  std::size_t field_ = 0;
  bool stored_ = false;  // the field at hand has its text (a quote closed it)
  State state_ = State::Blanks;
  bool fed_ = false;
};

}  // namespace kestrin
