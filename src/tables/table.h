// One open table: a DbfFile with a position, a controlling order, a filter,
// relations to child tables and the EOF/BOF/FOUND flags.
//
// Contract:
// - The position is a record number 1..reccount(), or the end position
//   reccount() + 1, where every field reads blank (C all blanks, N 0) and
//   every assignment is ignored without a report.
// - The current record is shown once per positioning: from the file's
//   mapping when that holds it, else read into a record buffer; field reads
//   come from it. Field writes go to the file at once (tables/dbf_file.h)
//   and so show in the current record; close() writes a header that a
//   failure left behind, reporting a failure as a write error (routine
//   DBCLOSEAREA).
// - Moves (go_top, skip, seek) follow the controlling order when there is
//   one, else record numbers, and pass over records the filter rejects;
//   go_to goes by record number whatever the order and the filter.
// - The filter is called with the candidate record loaded as the current
//   record; WorkAreas wraps it so that its area is current meanwhile.
// - Whenever the position changes (candidates of the filter included), every
//   child of a relation is repositioned at once by a seek of this table's key
//   field value (end position when this table is at its end position).
// - FOUND() is changed only by a seek.
// - A key field assigned while its order controls the table keeps the order
//   correct; the NTX file is rewritten at close when the order changed.
// - Failures go through the ErrorReport: write errors
//   "Error DBFNTX/1011  Write error: geo.dbf" (Quit/Retry/Default), a number
//   too wide "Error DBFNTX/1021  Data width error: NAME" (Quit/Default, the
//   field keeps asterisks), a value of the wrong kind
//   "Error DBFNTX/1020  Data type error: ti.dbf (field NR is of type N, a
//   text is needed)" (Quit), an index file that
//   cannot be written "Error DBFNTX/1006  Create error: nr.ntx"
//   (Quit/Retry/Default), a file that another program cut short during the
//   run "Error DBFNTX/1012  Corruption detected: ti.dbf (cut short during
//   the run)" (Quit), found when
//   a record is read or changed. `routine` names the operation for the report.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/error.h"
#include "tables/dbf_file.h"
#include "tables/order.h"
#include "tables/order_cache.h"
#include "tables/record.h"
#include "tables/value.h"

namespace kestrin {

class Table {
 public:
  Table(std::unique_ptr<DbfFile> file, ErrorReport& errors, std::string alias);
  ~Table();  // closes without reports (see close)
  Table(const Table&) = delete;
  Table& operator=(const Table&) = delete;

  // Orders built from now on are taken from, and kept in, this cache of the
  // run's orders (tables/order_cache.h); none when nullptr.
  void use_order_cache(OrderCache* orders) { orders_ = orders; }

  const std::string& alias() const { return alias_; }
  std::string file_name() const;  // "ti.dbf"
  DbfFile& file() { return *file_; }
  const DbfFile& file() const { return *file_; }

  // Closes the table: a changed order is written to its NTX file first
  // (reported through the ErrorReport when `report`, else silently).
  void close(bool report = true);

  // Fields: 0-based index i, or by name (any case).
  int fcount() const { return static_cast<int>(file_->fields().size()); }
  int field_index(std::string_view name) const;  // -1 when there is none
  const FieldDef& field(int i) const { return file_->fields()[static_cast<std::size_t>(i)].def; }
  std::string fieldname(int n) const;            // 1-based; "" out of range
  // The field's text in the current record (blanks at the end position).
  std::string_view field_text(int i) const {
    const FieldLayout& f = file_->fields()[static_cast<std::size_t>(i)];
    return current_.substr(static_cast<std::size_t>(f.offset), static_cast<std::size_t>(f.def.width));
  }
  // The bytes of the current record, flag first (blanks at the end position).
  std::string_view record_bytes() const { return current_; }
  // A C field's padded text, or the Numeric of an N (or F) field.
  Value get(int i) const;
  bool is_numeric(int i) const {
    const char t = field(i).type;
    return t == 'N' || t == 'F';
  }
  // Whether the run can read field i: C, or N (F reads as N).
  bool understood(int i) const {
    const char t = field(i).type;
    return t == 'C' || is_numeric(i);
  }
  // A field of another type (D, L, M, ...) cannot be read: the report
  // "Error DBFNTX/1012  Corruption detected: ti.dbf (field TC of type M)",
  // Quit only.
  void check_understood(int i, const char* routine);
  // The report of a field of the wrong kind for what is asked of it:
  // "Error DBFNTX/1020  Data type error: words.dbf (field FWORDCOUNT is of
  // type C, a number is needed)", Quit only.
  void type_error(int i, const std::string& needed, const char* routine);
  // Stores a value into field i of the current record (nothing at the end
  // position): text into C fields (cut or padded), numbers into N fields.
  void put(int i, const Value& v, const char* routine);
  // Stores several fields of the current record with one write of the
  // bytes from the first to the last of them, the record's other bytes
  // between them written as they are. Only when every value fits its field
  // and is of its kind, and none is the controlling key or a relation's;
  // otherwise nothing is done and the result is false (store them one by
  // one then). A failed write is reported as put reports it.
  bool put_together(std::span<const std::pair<int, const Value*>> fields, const char* routine);

  // Records.
  std::uint32_t reccount() const { return file_->record_count(); }
  std::uint32_t recno() const { return recno_; }
  bool eof() const { return eof_; }
  bool bof() const { return bof_; }
  bool found() const { return found_; }
  bool at_end() const { return recno_ > reccount(); }
  bool deleted() const;
  // DBAPPEND: a blank record (C blanks, N blank text) becomes current.
  bool append(const char* routine);
  // Appends a whole record (flag byte first, record_length() bytes) in one
  // write and makes it current.
  bool append_record(std::string_view record, const char* routine);
  // Appends whole records side by side in one write (all or none, one
  // report for them all) and makes the last one current.
  bool append_records(std::string_view records, const char* routine);
  // The bytes of a blank record.
  std::string blank_record() const;
  void set_deleted(bool mark, const char* routine);
  // set_deleted() on record recno, for a caller that knows its mark differs:
  // the same write and reports, without moving to or reading the record.
  void set_deleted_at(std::uint32_t recno, bool mark, const char* routine);
  // __DBPACK: marked records removed, order rebuilt, then go_top.
  bool pack(const char* routine);

  // Moves.
  void go_top();
  void go_bottom();
  void skip(int n = 1);
  void go_to(std::uint32_t recno);
  void go_end();
  // DBSEEK in the controlling order; without one the end position.
  bool seek(const Value& v, const char* routine);
  // The record a seek of v would land on (0: the end position), found
  // without moving: the candidates a filter rejects are passed over as the
  // seek passes them (asked with each one current, the table and its
  // children put back where they stood afterwards). A value of the other
  // kind than the key is the seek's data type error (Quit).
  std::uint32_t look_up(const Value& v, const char* routine);
  // look_up() of each text, as the look-ups one after another would find
  // them and report; on the machine's cores where no filter is asked.
  std::vector<std::uint32_t> look_up_texts(std::span<const std::string_view> texts, const char* routine);
  // The corruption report when the file was found cut short (reads made
  // through file().record_view are checked so, after a pass over them).
  void require_intact(const char* routine) {
    if (!file_->intact()) report_cut_short(routine);
  }
  // get(i) and deleted() of record recno (of the end position when there is
  // no such record), read without moving there.
  Value get_at(std::uint32_t recno, int i);
  bool deleted_at(std::uint32_t recno);

  // Bulk work (tables/record.h). The field named `name` (any case, blanks
  // around it ignored), resolved once: none is "Error BASE/1003  Variable
  // does not exist: NAME" (Quit/Retry, Retry looks again), a type the run
  // cannot read the corruption report (Quit).
  FieldRef field_ref(std::string_view name, const char* routine);
  // The same for a field whose number is read: one that is not numeric is
  // the data type error "a number is needed" (Quit).
  FieldRef number_ref(std::string_view name, const char* routine);
  // The current record (blanks at the end position).
  Record current() const { return Record(current_); }
  // Record recno (blanks for 0 or beyond the last), read without moving.
  Record record(std::uint32_t recno);
  // Numbers stored into fields of the current record as put() stores them
  // one after another, with one write when they all fit (put_together).
  void store(std::initializer_list<std::pair<FieldRef, Numeric>> fields, const char* routine) {
    store(std::span(fields.begin(), fields.size()), routine);
  }
  void store(std::span<const std::pair<FieldRef, Numeric>> fields, const char* routine);
  // Bytes of record recno from `offset` on, laid out by the caller as
  // put_together lays them, written in one write without moving; fields
  // that are the controlling key or a relation's must not be among them.
  void write_span_at(std::uint32_t recno, int offset, std::string_view bytes, const char* routine);

  // Controlling order.
  // DBCREATEINDEX: key text "word" or "-tc"; writes `ntx`, makes it the
  // controlling order and goes top. After "Default" no order controls.
  bool create_index(const std::filesystem::path& ntx, std::string_view key_text, const char* routine);
  // The same order without its file, for readers of a finished run: built
  // in memory, controlling the table, written nowhere (it must not change).
  bool use_index(std::string_view key_text, const char* routine);
  void clear_order();
  const Order* order() const { return order_.get(); }

  // Filter.
  void set_filter(std::function<bool()> condition, std::string text);
  void clear_filter();
  const std::string& filter_text() const { return filter_text_; }
  bool has_filter() const { return static_cast<bool>(filter_); }
  bool has_relations() const { return !relations_.empty(); }

  // Relations: this table is the parent; `child` gives the child's table
  // (nullptr while its area is empty).
  void add_relation(int key_field, std::function<Table*()> child);
  void clear_relations();

 private:
  // Neighbours in the current order (record numbers; 0 when none).
  std::uint32_t first_in_order() const;
  std::uint32_t last_in_order() const;
  std::uint32_t next_in_order(std::uint32_t recno) const;
  std::uint32_t prev_in_order(std::uint32_t recno) const;
  void load(std::uint32_t recno);            // record buffer of recno
  bool accepts(std::uint32_t recno);         // the filter, candidate loaded
  void land(std::uint32_t recno);            // becomes the position
  void sync_children();
  bool forward_from(std::uint32_t recno);    // first accepted at or after, in order
  bool backward_from(std::uint32_t recno);   // first accepted at or before, in order
  // op() (0 or an OS code), reported through the error box when it fails;
  // Retry calls it again. Defined where it is used (table.cpp).
  template <typename Op>
  bool write_checked(const Op& op, const char* routine);
  void report_cut_short(const char* routine);
  bool write_order(bool report, const char* routine);
  std::unique_ptr<Order> build_order(const OrderKey& key, const std::filesystem::path& ntx);
  // The key of an index from its key text ("word", "-tc"), through the
  // error report when the field is missing or of the wrong kind.
  std::optional<OrderKey> order_key(std::string_view key_text, const char* routine);
  static std::optional<std::string> field_text_of(const Numeric& x, const FieldDef& f);

  struct NameHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const;
  };
  struct NameEq {
    using is_transparent = void;
    bool operator()(std::string_view a, std::string_view b) const;
  };
  struct Relation {
    int key_field;
    std::function<Table*()> child;
  };

  std::unique_ptr<DbfFile> file_;
  ErrorReport& errors_;
  std::string alias_;
  std::unordered_map<std::string, int, NameHash, NameEq> names_;
  std::vector<std::string> upper_names_;  // field names in capitals, by index
  std::string blank_;
  // The current record's bytes: in the file's mapping when it holds the
  // record (a change is there as soon as it is made), else in record_.
  std::string_view current_;
  std::string record_;           // the current record when it is not mapped
  void show_buffer() { current_ = record_; }
  void show_blank() {
    record_ = blank_;
    show_buffer();
  }
  // A change of the current record made in the file: into record_ too,
  // when that is where the record is shown.
  void patch(std::size_t offset, std::string_view bytes) {
    if (current_.data() == record_.data()) record_.replace(offset, bytes.size(), bytes);
  }
  std::string span_;             // put_together's bytes, kept for the next call
  std::string view_buffer_;      // get_at's and deleted_at's record, when it must be read
  std::uint32_t loaded_ = 0;     // record number shown in current_ (0: blank)
  std::uint32_t recno_ = 1;
  bool eof_ = true;
  bool bof_ = true;
  bool found_ = false;
  std::unique_ptr<Order> order_;
  OrderCache* orders_ = nullptr;
  std::function<bool()> filter_;
  std::string filter_text_;
  std::vector<Relation> relations_;
  bool syncing_ = false;
  bool closed_ = false;
};

}  // namespace kestrin
