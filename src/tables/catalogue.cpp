/*
 * Keeps the location table's fields and the index list as constant arrays and hands them out as
 * spans, which stay valid for the whole run. Both partial structures are cut from the one array at
 * kGeo2Records, so the order of its rows decides which fields each gets. append_structure turns
 * such records into rows of the table in the current area.
 */
#include "tables/catalogue.h"

#include <array>
#include <string>

#include "base/numeric.h"
#include "tables/work_areas.h"

namespace kestrin {

namespace {

// A numeric width counts the decimal point too, so 7 with 3 decimals holds at most 999.999.
constexpr std::array<StructureRecord, 16> kLocation{{
    {"latit", "n", 10, 5},
    {"longit", "n", 10, 5},
    {"word", "c", 80, kBlankDecimals},
    {"wordcount", "n", 10, 5},
    {"patcount", "n", 6, kBlankDecimals},
    {"percentile", "n", 7, 3},
    {"tc", "n", 10, 3},
    {"observed", "n", 7, 3},
    {"expected", "n", 7, 3},
    {"zscore", "n", 7, 3},
    {"iwordc", "n", 7, kBlankDecimals},
    {"iperc", "n", 7, 3},
    {"itc", "n", 10, 3},
    {"iobs", "n", 7, 3},
    {"iexp", "n", 7, 3},
    {"izscore", "n", 7, 3},
}};

constexpr std::array<IndexFile, 11> kIndexes{{
    {"patnr1", tables::kTi, "patnr"},
    {"patnr2", tables::kTemp2, "patnr"},
    {"words", tables::kWords, "word"},
    {"nr", tables::kTi, "nr"},  // built on temp2.dbf first, the last build (ti.dbf) wins
    {"word", tables::kWords, "word"},
    {"city", tables::kTemp2, "city"},
    {"tc", tables::kTi, "-tc"},
    {"wordcount", tables::kGeo, "-wordcount"},
    {"iwordc", tables::kGeo, "-iwordc"},
    {"word3", tables::kWords, "word"},
    {"word2", tables::kGeo, "word"},
}};

}  // namespace

std::span<const StructureRecord> location_structure() { return kLocation; }

std::span<const StructureRecord> geo2_structure() { return location_structure().first(kGeo2Records); }

std::span<const StructureRecord> location_structure_rest() {
  return location_structure().subspan(kGeo2Records);
}

// The record only views variable_name, so the caller's string must outlive it.
StructureRecord matrix_cell(std::string_view variable_name) {
  return {variable_name, kCellType, kCellWidth, kBlankDecimals};
}

std::span<const IndexFile> index_files() { return kIndexes; }

void append_structure(WorkAreas& areas, std::span<const StructureRecord> records) {
  for (const StructureRecord& r : records) {
    areas.append();
    areas.set("FIELD_NAME", std::string(r.name));
    areas.set("FIELD_TYPE", std::string(r.type));
    areas.set("FIELD_LEN", whole(r.len));
    // The blank marker is -1, so a decimals count of 0 would still be written.
    if (r.dec != kBlankDecimals) areas.set("FIELD_DEC", whole(r.dec));
  }
}

}  // namespace kestrin
