// Records appended to a table in batches: the records given are kept side
// by side and appended together (Table::append_records, one write of them
// and one of the count) once about kBytes wait (at the next record), or
// when flush() is called.
// A caller that changes the table in any other way flushes first, and
// flushes at the end: what still waits when the batch is destroyed (a run
// that quits in between) is dropped, since a failure must be reported and
// a destructor cannot.
//
// A killed process leaves the table as the last batch left it: readable,
// counting the records appended so far. A batch that fails is reported by
// the table layer like a single append.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "tables/table.h"

namespace kestrin {

class RecordBatch {
 public:
  static constexpr std::size_t kBytes = 1024 * 1024;

  RecordBatch(Table& table, const char* routine) : table_(table), routine_(routine) {}
  ~RecordBatch() = default;
  RecordBatch(const RecordBatch&) = delete;
  RecordBatch& operator=(const RecordBatch&) = delete;

  // record: flag and fields, Table::file().record_length() bytes.
  void add(std::string_view record) { place(record); }
  // Adds record and gives its bytes in the batch, to be changed there until
  // the next add or flush (which may move them); drop_last() takes it back.
  char* place(std::string_view record) {
    if (waiting_.size() >= kBytes) flush();
    last_ = waiting_.size();
    waiting_ += record;
    return waiting_.data() + last_;
  }
  // Removes the record placed last, which must still wait.
  void drop_last() { waiting_.resize(last_); }
  // Appends what waits; false when the table layer reported a failure.
  bool flush() {
    if (waiting_.empty()) return true;
    const bool ok = table_.append_records(waiting_, routine_);
    waiting_.clear();
    return ok;
  }

 private:
  Table& table_;
  const char* routine_;
  std::string waiting_;
  std::size_t last_ = 0;  // where the record placed last begins
};

}  // namespace kestrin
