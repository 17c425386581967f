// Work areas 1 to 11 (letters a-k), one open table each, one current area:
// the table interface every stage uses. Operations act on the current
// area's table, as the xBase commands they are named after.
//
// Settings in force: exact comparison off, marked records visible, soft seek
// off, non-unique keys, exclusive read-write opens, every file in `dir`.
// An index built again over keys that have not changed since it was last
// built in these areas takes that sorted order (tables/order_cache.h).
// Tables write every change at once (tables/dbf_file.h).
//
// Failures go through the ErrorReport with the texts of the table library:
//   open:   "Error DBFNTX/1001  Open error: ti.dbf" (DOS code), Quit/Retry/Default
//           a file held by another process fails silently (area left empty,
//           network-error flag set); a damaged file gives
//           "Error DBFNTX/1012  Corruption detected: ti.dbf (record length 0)"
//           (what is wrong in brackets), Quit only
//   create: "Error DBFNTX/1004  Create error: matrix.dbf", Quit/Retry/Default
//           more than 2046 fields: "Error DBFNTX/1021  Create error: matrix", Quit
//   index:  "Error DBFNTX/1006  Create error: nr.ntx", Quit/Retry/Default
//   delim:  "Error DELIM/1001  Open error: geo2.txt", Quit/Retry/Default
//   field:  "Error BASE/1003  Variable does not exist: NAME", Quit/Retry;
//           a field of a type other than C, N and F (F reads as N):
//           "Error DBFNTX/1012  Corruption detected: ti.dbf (field TC of type M)", Quit
//   empty area: "Error DBCMD/2001  Workarea not in use: DBSKIP", Quit
//   number too wide: field left as asterisks, then
//           "Error DBFNTX/1021  Data width error: FIELD", Quit/Default
//   wrong kind: a text into an N field, a number into a C field, num() of a
//           C field, a seek value of the other kind than the key:
//           "Error DBFNTX/1020  Data type error: words.dbf (field FWORDCOUNT is
//           of type C, a number is needed)" (the table, the field, what was
//           asked of it), Quit
//   write:  "Error DBFNTX/1011  Write error: geo.dbf" (OS code), Quit/Retry/Default
//   bad area name: "Error BASE/1002  Alias does not exist: X", Quit
//   structures the format cannot hold (over 2046 fields, a record over
//           65535 bytes, an empty field name, a bad type, width or
//           decimals): "Error DBFNTX/1021  Create error: matrix", Quit;
//           field names keep their first 10 characters
// Operations that report a failure return false after "Default".
// RuntimeError::routine names the operation (DBUSEAREA, FIELDPUT, ...).
// Reading a field of an empty area is "Variable does not exist"; eof() and
// bof() of an empty area are true, recno(), reccount(), fcount() 0.
// text() of an N field gives its stored text; a seek without a controlling
// order goes to the end position, not found.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/error.h"
#include "tables/table.h"
#include "tables/text_compare.h"
#include "tables/value.h"

namespace kestrin {

class WorkAreas {
 public:
  static constexpr int kAreas = 11;

  WorkAreas(std::filesystem::path dir, ErrorReport& errors);
  ~WorkAreas();
  WorkAreas(const WorkAreas&) = delete;
  WorkAreas& operator=(const WorkAreas&) = delete;

  const std::filesystem::path& dir() const { return dir_; }
  ErrorReport& errors() { return errors_; }

  // DBSELECTAREA: "1".."3" (a text beginning with a digit) or a number.
  void select(std::string_view area);
  void select(int area);
  int current() const { return current_; }
  // The table open in an area (1-based), or nullptr.
  Table* table(int area);
  // The table of the current area, for a stage's bulk work (tables/record.h);
  // an empty area is the report "Workarea not in use" for `operation`,
  // which ends the run.
  Table& in_use(const char* operation);
  // Area number of a letter "a".."k" (any case).
  static int area_of_letter(char letter);

  // Opening, creating, closing (names without extension, e.g. "ti").
  bool use(std::string_view name);                       // DBUSEAREA
  bool create_structure(std::string_view name);          // __DBCREATE(name)
  bool create_from(std::string_view name, std::string_view structure = "temp");  // __DBCREATE(name, "temp")
  bool copy_structure(std::string_view to = "temp");     // __DBCOPYXSTRUCT
  void close_area();                                     // DBCLOSEAREA
  void close_all();                                      // DBCLOSEALL: area 1 current
  // __DBDELIM append of a comma-separated text file (name with extension).
  bool append_delimited(std::string_view file);

  // Records and fields of the current area.
  void append();                                         // DBAPPEND
  Value get(std::string_view field);                     // any case
  std::string text(std::string_view field);              // a C field's padded text
  // The same text as a view of the current record, valid until the area
  // moves or its record changes.
  std::string_view text_view(std::string_view field);
  Numeric num(std::string_view field);                   // an N field's value
  // Field of another area by its letter ("b->VARNAME"), current area unchanged.
  Value get(char area_letter, std::string_view field);
  void set(std::string_view field, const Value& v);      // FIELDPUT / REPLACE
  // Several fields of the current record, as set() one after another would
  // store them, with one write when they all fit (Table::put_together).
  void set_fields(std::initializer_list<std::pair<std::string_view, Value>> fields);
  // By field number 1..fcount() (no name lookup, for walks over many
  // fields): out of range reads an empty text, and an assignment is ignored.
  Value fieldget(int n);
  void fieldput(int n, const Value& v);
  bool has_field(std::string_view field);
  std::string fieldname(int n);                          // FIELDNAME; "" out of range
  int fcount();                                          // FCOUNT; 0 for an empty area
  void del();                                            // DBDELETE
  void recall();                                         // DBRECALL
  bool deleted();                                        // DELETED
  bool pack();                                           // __DBPACK

  // Moving.
  void go_top();                                         // DBGOTOP
  void skip(int n = 1);                                  // DBSKIP(1) / DBSKIP(-1)
  void go_to(std::uint32_t recno);                       // DBGOTO
  bool eof();                                            // true for an empty area
  bool bof();
  bool found();
  std::uint32_t recno();
  std::uint32_t reccount();                              // 0 for an empty area

  // DBEVAL: from the top, for every record the filter accepts, the action
  // when the condition holds (or is absent); ends at the end position.
  void eval(const std::function<void()>& action, const std::function<bool()>& condition = {});

  // Indexes, seeks, filters, relations.
  // DBCREATEINDEX: key text "word" (a field) or "-tc" (a numeric field, sign
  // reversed); writes file.ntx and makes it the controlling order.
  bool create_index(std::string_view file, std::string_view key_text);
  void clear_index();                                    // back to record order
  bool seek(const Value& v);                             // DBSEEK
  void set_filter(std::function<bool()> condition, std::string text);
  void clear_filter();
  void clear_relation();                                 // DBCLEARRELATION
  // DBSETRELATION: the current area becomes the parent of the area named by
  // the letter, keyed on the parent's field named by key_text.
  void set_relation(char child_letter, std::string_view key_text);

 private:
  Table* need(const char* operation);  // the current table, or the DBCMD/2001 report
  bool open_in_current(std::string_view name, const char* operation);
  // Field index in t by name, or the BASE/1003 report (Quit/Retry) until found.
  int resolve(Table* t, std::string_view field, const char* operation);
  // Creates name.dbf with these fields in the current area (already empty).
  bool create_table(std::string_view name, const std::vector<FieldDef>& fields, const char* operation);
  // Creates the file (name with extension) with these fields, through the
  // create error's report (Quit/Retry/Default); nullptr after "Default".
  std::unique_ptr<DbfFile> create_file(const std::string& file, const std::vector<FieldDef>& fields,
                                       const char* operation);
  // Whether a table of some area is this file.
  bool open_here(const std::filesystem::path& file) const;

  std::filesystem::path dir_;
  ErrorReport& errors_;
  OrderCache orders_;  // the run's orders last built; outlives the tables
  std::array<std::unique_ptr<Table>, kAreas + 1> areas_;  // [0] unused
  int current_ = 1;
};

}  // namespace kestrin
