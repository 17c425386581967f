// Numbers stored into the same few fields of many records, as a stage
// stores them record after record with Table::store: their texts are laid
// out on the machine's cores first, into the bytes from the first of the
// fields to the last (the record's other bytes between them as they are),
// then written in the order the records are given, one write a record, on
// the calling thread. The table is changed in that order, write after
// write, so a run killed in between leaves the records before changed and
// those after as they were. The pages of the records' stretch of a mapped
// table are let go of before the writes (their bytes stay in the file and
// are read back when next asked for).
//
// A record whose numbers do not all fit their fields, or any record of a
// table whose records are not mapped (their bytes are read by calls then),
// is stored by Table::store itself in its turn, with its reports.
//
// `values(k, out)` gives the numbers of the k-th record (one per field, in
// the order of `fields`); it is called on several threads at once, so it
// must only read, and it may be called again for the same k. The fields
// must not be the key of the table's controlling order or of a relation.
// The table does not move, but for the records stored by Table::store.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "base/numeric.h"
#include "tables/record.h"
#include "tables/table.h"

namespace kestrin {

void store_numbers(Table& table, std::span<const FieldRef> fields, std::span<const std::uint32_t> records,
                   const std::function<void(std::size_t k, Numeric* out)>& values, const char* routine);

}  // namespace kestrin
