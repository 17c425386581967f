// Bulk reads of a table's records.
//
// The records of a table that a test passes, in record order, read from
// the mapped records on the machine's cores where the table is mapped
// whole (one after another through Table::record otherwise). The test is
// called on several threads at once, so it must only read. The table does
// not move; a file found cut short gives its report after the scan.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

#include "base/parallel.h"

#include "tables/record.h"
#include "tables/table.h"

namespace kestrin {

std::vector<std::uint32_t> records_where(Table& table, const std::function<bool(const Record&)>& test);

// read(k, record) for each k in [from, to) whose record number recno(k) is
// not 0: from the mapped records on the machine's cores where the table is
// mapped whole (read is then called on several threads at once and must
// only read; a file found cut short gives its report after them, as
// `routine`'s reads give it), else one after another through
// Table::record.
template <typename Recno, typename Read>
void read_records(Table& table, std::size_t from, std::size_t to, Recno recno, Read read, const char* routine) {
  const std::string_view all = table.file().records_in_place();
  if (all.empty()) {
    for (std::size_t k = from; k < to; ++k)
      if (const std::uint32_t r = recno(k); r != 0) read(k, table.record(r));
    return;
  }
  const auto length = static_cast<std::size_t>(table.file().record_length());
  parallel_for(to - from, 1024, [&](std::size_t a, std::size_t b) {
    for (std::size_t k = from + a; k < from + b; ++k)
      if (const std::uint32_t r = recno(k); r != 0) read(k, Record(all.substr((r - std::size_t{1}) * length, length)));
  });
  table.require_intact(routine);
}

}  // namespace kestrin
