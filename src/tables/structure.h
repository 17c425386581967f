// Structure tables: tables of the four fields FIELD_NAME C(10),
// FIELD_TYPE C(1), FIELD_LEN N(3), FIELD_DEC N(3), one record per field of
// another table.
//
// Contract:
// - A structure record describes a field: the name with blanks removed at
//   both ends, in capitals, cut to 10 characters; the type the first
//   character in capitals; the width FIELD_LEN; decimals FIELD_DEC (blank
//   reads 0). A C field wider than 255 is written as FIELD_LEN = width mod
//   256 and FIELD_DEC = width / 256 and read back the same way (the usual
//   convention of this family of tables, matching the descriptor bytes).
// - structure_problem() says why a list of fields cannot make a table: no
//   fields, more than 2046, an empty name, a type other than C, N, F, D, L,
//   a width out of range (C 1..65534, N/F 1..255), decimals out of range
//   (0 <= dec < width), or a record longer than 65535 bytes. D fields are
//   made 8 wide and L fields 1 wide, whatever the structure says.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/numeric.h"
#include "tables/dbf_file.h"

namespace kestrin {

// FIELD_NAME C(10), FIELD_TYPE C(1), FIELD_LEN N(3), FIELD_DEC N(3).
const std::vector<FieldDef>& structure_table_fields();

// The field a structure record describes (not yet checked).
FieldDef field_from_structure(std::string_view name, std::string_view type, const Numeric& len,
                              const Numeric& dec);

// Why these fields cannot make a table, or std::nullopt when they can.
std::optional<std::string> structure_problem(const std::vector<FieldDef>& fields);

// The record (flag byte first) of a structure table that describes `f`.
std::string structure_record(const FieldDef& f);

}  // namespace kestrin
