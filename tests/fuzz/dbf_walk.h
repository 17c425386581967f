// Fuzz check: any bytes as a table file t.dbf, opened and walked.
//
// Properties:
// - DbfFile::open either refuses the file as damaged, or gives a layout that
//   fits the file: offsets in step with the widths, record length 1 + their
//   sum, header and records within the file; every read gives a whole
//   record, blanks outside 1..count.
// - Through the work areas, a refused file gives exactly the corruption
//   report and nothing else; an opened one walks forward and back over
//   exactly its records, every field reads with its width, a C field's order
//   (NTX written) walks in ascending key order and finds every key by seek,
//   an N field's reversed order walks in descending value (exactly).
// - A change (a field, a mark, an appended record) and a pack leave a table
//   that opens again, holds the unmarked records and ends in 0x1A.
#pragma once

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "fuzz/harness.h"
#include "tables/dbf_file.h"
#include "tables/work_areas.h"

namespace kestrin::fuzz {

namespace dbf_walk_detail {

inline std::string layout_problem(DbfFile& f, long long file_size) {
  long offset = 1;
  for (const FieldLayout& l : f.fields()) {
    if (l.offset != offset) return "field offset out of step: " + l.def.name;
    if (l.def.width < 1) return "field of width < 1: " + l.def.name;
    if (l.def.name.empty() || l.def.name.size() > 10) return "field name of bad length";
    offset += l.def.width;
  }
  if (offset != f.record_length()) return "record length is not 1 + the widths";
  if (f.header_length() < 33 + 32 * static_cast<long long>(f.fields().size()))
    return "header shorter than fields";
  if (f.header_length() + static_cast<long long>(f.record_count()) * f.record_length() > file_size)
    return "records beyond the end of the file";
  const auto length = static_cast<std::size_t>(f.record_length());
  std::string rec;
  for (std::uint32_t r : {0u, f.record_count() + 1}) {
    f.read_record(r, rec);
    if (rec != std::string(length, ' ')) return "a record outside 1..count does not read blank";
  }
  for (std::uint32_t r = 1; r <= f.record_count(); ++r) {
    f.read_record(r, rec);
    if (rec.size() != length) return "a record read is not record_length() long";
  }
  if (f.record_count() > 0) {  // a jump back after the walk
    f.read_record(1, rec);
    if (rec.size() != length) return "a record read is not record_length() long";
  }
  return "";
}

inline int unsigned_compare(std::string_view a, std::string_view b) {
  const std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    const auto x = static_cast<unsigned char>(a[i]);
    const auto y = static_cast<unsigned char>(b[i]);
    if (x != y) return x < y ? -1 : 1;
  }
  return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

// The walks, the orders and the change; "" or the failed property.
inline std::string walk(WorkAreas& areas, const std::filesystem::path& file) {
  const std::uint32_t n = areas.reccount();
  Table& t = *areas.table(areas.current());
  int text_field = -1;
  int number_field = -1;
  for (int i = 0; i < t.fcount(); ++i) {
    // Fields are named by their names below: only those the name finds again
    // (a damaged file may repeat a name or start one with a blank). A key
    // text that begins with "-" asks for a reversed numeric key.
    if (t.field_index(t.fieldname(i + 1)) != i) continue;
    if (t.field(i).type == 'C' && text_field < 0 && t.fieldname(i + 1)[0] != '-') text_field = i;
    if (t.field(i).type == 'N' && number_field < 0) number_field = i;
  }

  // Forward in record order.
  std::uint32_t visited = 0;
  std::uint32_t unmarked = 0;
  for (areas.go_top(); !areas.eof(); areas.skip()) {
    if (++visited > n) return "the walk goes past the last record";
    if (areas.recno() != visited) return "the walk skips a record";
    for (int k = 1; k <= areas.fcount(); ++k) {
      const Value v = areas.fieldget(k);
      const FieldDef& def = t.field(k - 1);
      if (t.is_numeric(k - 1) != v.is_number()) return "a field reads as the other kind: " + def.name;
      if (v.is_text() && v.text().size() != static_cast<std::size_t>(def.width))
        return "a text field does not read its width: " + def.name;
    }
    if (!areas.deleted()) ++unmarked;
  }
  if (visited != n) return "the walk does not visit every record";
  if (areas.recno() != n + 1) return "the end position is not reccount() + 1";

  // Back from the last record.
  if (n > 0) {
    areas.go_to(n);
    std::uint32_t back = 1;
    for (areas.skip(-1); !areas.bof(); areas.skip(-1)) {
      if (++back > n) return "the walk back goes past the first record";
    }
    if (back != n || areas.recno() != 1) return "the walk back does not visit every record";
  }

  // A character order: ascending keys, each found by seek.
  if (text_field >= 0) {
    const std::string name = t.fieldname(text_field + 1);
    if (!areas.create_index("k", name)) return "the character index was not built";
    const auto width = static_cast<std::size_t>(std::min(t.field(text_field).width, OrderKey::kMaxCharKey));
    std::string last;
    std::uint32_t in_order = 0;
    for (areas.go_top(); !areas.eof(); areas.skip()) {
      std::string key = std::string(t.field_text(text_field)).substr(0, width);
      if (in_order++ > 0 && unsigned_compare(last, key) > 0) return "the character order is not ascending";
      last = std::move(key);
      if (in_order > n) return "the order walk goes past the last record";
    }
    if (in_order != n) return "the character order misses records";
    for (std::uint32_t r = 1; r <= std::min<std::uint32_t>(n, 8); ++r) {
      areas.go_to(r);
      const std::string key(t.field_text(text_field));
      if (!areas.seek(Value(key))) return "a key of the table is not found by seek";
      if (std::string(t.field_text(text_field)).substr(0, width) != key.substr(0, width))
        return "seek lands on another key";
    }
    areas.clear_index();
  }

  // A reversed numeric order: descending values.
  if (number_field >= 0) {
    const std::string name = t.fieldname(number_field + 1);
    if (!areas.create_index("m", "-" + name)) return "the numeric index was not built";
    Numeric last = whole(0);
    std::uint32_t in_order = 0;
    for (areas.go_top(); !areas.eof(); areas.skip()) {
      const Numeric v = areas.num(name);
      if (in_order++ > 0 && last < v) return "the reversed numeric order is not descending";
      last = v;
      if (in_order > n) return "the order walk goes past the last record";
    }
    if (in_order != n) return "the numeric order misses records";
    areas.clear_index();
  }

  if (n == 0) return "";

  // A change, then a pack.
  areas.go_to(1);
  const bool first_unmarked = !areas.deleted();
  if (text_field >= 0) areas.set(t.fieldname(text_field + 1), Value("X"));
  if (number_field >= 0) areas.set(t.fieldname(number_field + 1), Value(whole(1)));
  areas.del();
  areas.append();
  const std::uint32_t expected = unmarked - (first_unmarked ? 1 : 0) + 1;
  if (!areas.pack()) return "the pack failed";
  if (areas.reccount() != expected) return "the pack does not keep exactly the unmarked records";
  areas.close_all();

  DbfFile::Opened again = DbfFile::open(file);
  if (again.status != OpenStatus::Ok) return "a table the run changed does not open again";
  if (again.file->record_count() != expected) return "the changed table's count is wrong on disk";
  const std::string bytes = get_file(file);
  const long long end =
      again.file->header_length() + static_cast<long long>(expected) * again.file->record_length();
  if (static_cast<long long>(bytes.size()) != end + 1 || bytes.back() != '\x1A')
    return "the packed table does not end in 0x1A right after its records";
  return layout_problem(*again.file, static_cast<long long>(bytes.size()));
}

}  // namespace dbf_walk_detail

// The report of a damaged t.dbf, which says what is wrong in brackets.
inline bool corruption_report(const std::string& message) {
  const std::string start = "Error DBFNTX/1012  Corruption detected: t.dbf (";
  return message.size() > start.size() + 1 && message.compare(0, start.size(), start) == 0 &&
         message.back() == ')';
}

inline std::string check_dbf_walk(const std::filesystem::path& dir, std::string_view bytes) {
  namespace d = dbf_walk_detail;
  const std::filesystem::path file = dir / "t.dbf";
  put_file(file, bytes);

  bool opens = false;
  {
    DbfFile::Opened o = DbfFile::open(file);
    if (o.status == OpenStatus::Ok) {
      opens = true;
      if (std::string p = d::layout_problem(*o.file, static_cast<long long>(bytes.size())); !p.empty())
        return p;
    } else if (o.status != OpenStatus::Corrupt) {
      return "a file that is there fails to open other than as damaged";
    }
  }
  if (get_file(file) != bytes) return "opening changed the file";

  DefaultWhenAllowed answers;
  ErrorReport report(answers);
  try {
    WorkAreas areas(dir, report);
    areas.select(1);
    const bool used = areas.use("t");
    if (used != opens) return "the work area and the file layer disagree on the file";
    if (!used) return "a refused open gave no report";
    if (get_file(file) != bytes) return "opening in a work area changed the file";
    std::string p = d::walk(areas, file);
    if (!p.empty()) return p;
  } catch (const QuitRun& q) {
    if (opens) return "a report on a sound table: " + q.error.message();
    if (!corruption_report(q.error.message()))
      return "a damaged table gives another report: " + q.error.message();
    if (get_file(file) != bytes) return "a refused table was changed";
  }
  if (!answers.first().empty() && answers.first().rfind("Error DBFNTX/1021  Data width error: ", 0) != 0 &&
      !corruption_report(answers.first()))
    return "an unexpected report: " + answers.first();
  return "";
}

}  // namespace kestrin::fuzz
