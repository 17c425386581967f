// The records of a table that a test passes, in record order, read from
// the mapped records on the machine's cores where the table is mapped
// whole (one after another through Table::record otherwise). The test is
// called on several threads at once, so it must only read. The table does
// not move; a file found cut short gives its report after the scan.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "tables/record.h"
#include "tables/table.h"

namespace kestrin {

std::vector<std::uint32_t> records_where(Table& table, const std::function<bool(const Record&)>& test);

}  // namespace kestrin
