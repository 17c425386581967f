// The tables and index files of a run, as data: the names of the tables,
// the structure records the stages write into temp.dbf, the cell of the two
// matrices, and the eleven index files with their keys.
//
// Structure records are written as the stages write them: lower-case names
// and type letters, FIELD_DEC left blank where the record has none
// (kBlankDecimals); the created fields have the names in capitals.
#pragma once

#include <cstddef>
#include <span>
#include <string_view>

namespace kestrin {

class WorkAreas;

namespace tables {

// Input tables.
inline constexpr std::string_view kTi = "ti";
inline constexpr std::string_view kTemp2 = "temp2";
inline constexpr std::string_view kWords = "words";
// Tables the run creates (coocc.dbf may also be an input).
inline constexpr std::string_view kTemp = "temp";
inline constexpr std::string_view kGeo2 = "geo2";
inline constexpr std::string_view kGeo = "geo";
inline constexpr std::string_view kMatrix = "matrix";
inline constexpr std::string_view kCoocc = "coocc";

}  // namespace tables

inline constexpr int kBlankDecimals = -1;

// One record of a structure table as a stage writes it.
struct StructureRecord {
  std::string_view name;   // FIELD_NAME
  std::string_view type;   // FIELD_TYPE, "n" or "c"
  int len;                 // FIELD_LEN
  int dec;                 // FIELD_DEC, or kBlankDecimals (left blank)
};

// The sixteen records of the location table geo.dbf, in field order; the
// first three (kGeo2Records) are also the structure of geo2.dbf.
std::span<const StructureRecord> location_structure();
inline constexpr std::size_t kGeo2Records = 3;
std::span<const StructureRecord> geo2_structure();            // records 1-3
std::span<const StructureRecord> location_structure_rest();   // records 4-16

// A cell of matrix.dbf and coocc.dbf: one N(6) field per location, named by
// its variable name "v" + the words.dbf record number (FIELD_DEC blank).
inline constexpr std::string_view kCellType = "n";
inline constexpr int kCellWidth = 6;
StructureRecord matrix_cell(std::string_view variable_name);

// The index files of a run.
struct IndexFile {
  std::string_view file;      // created under this name: file.ntx
  std::string_view table;     // the table it is built on
  std::string_view key_text;  // DBCREATEINDEX key text
};
std::span<const IndexFile> index_files();

// Appends the records to the structure table open in the current area:
// FIELD_NAME, FIELD_TYPE, FIELD_LEN and, unless blank, FIELD_DEC.
void append_structure(WorkAreas& areas, std::span<const StructureRecord> records);

}  // namespace kestrin
