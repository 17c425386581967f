// Test bench for the location statistics and layer stages: a fresh folder, a
// memory console, scripted answers to the error report and a run context;
// plus a writer for location tables in the layout the build gives them and a
// reader of chosen columns of a table.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "base/error.h"
#include "doubles/memory_console.h"
#include "run/context.h"
#include "support/dbf_fixture.h"
#include "support/run_bench.h"
#include "support/test_support.h"

namespace kestrin::test {

using Bench = RunBench;

// The sixteen fields of the location table.
inline const std::vector<Col>& geo_cols() {
  static const std::vector<Col> cols = {
      {"LATIT", 'N', 10, 5},     {"LONGIT", 'N', 10, 5},  {"WORD", 'C', 80, 0},      {"WORDCOUNT", 'N', 10, 5},
      {"PATCOUNT", 'N', 6, 0},   {"PERCENTILE", 'N', 7, 3}, {"TC", 'N', 10, 3},      {"OBSERVED", 'N', 7, 3},
      {"EXPECTED", 'N', 7, 3},   {"ZSCORE", 'N', 7, 3},   {"IWORDC", 'N', 7, 0},     {"IPERC", 'N', 7, 3},
      {"ITC", 'N', 10, 3},       {"IOBS", 'N', 7, 3},     {"IEXP", 'N', 7, 3},       {"IZSCORE", 'N', 7, 3},
  };
  return cols;
}

// One location: field name -> field text (numbers right-aligned by the
// writer); fields not given hold 0 with the field's decimals.
struct GeoRow {
  std::map<std::string, std::string> values;
  bool deleted = false;
};

inline void write_geo(const std::filesystem::path& dir, const std::vector<GeoRow>& rows) {
  std::vector<Row> out;
  for (const GeoRow& g : rows) {
    Row r;
    r.deleted = g.deleted;
    for (const Col& c : geo_cols()) {
      auto it = g.values.find(c.name);
      if (it != g.values.end()) {
        r.values.push_back(it->second);
      } else if (c.type == 'N') {
        r.values.push_back(c.decimals > 0 ? "0." + std::string(static_cast<std::size_t>(c.decimals), '0') : "0");
      } else {
        r.values.push_back("");
      }
    }
    out.push_back(r);
  }
  write_dbf(dir / "geo.dbf", geo_cols(), out);
}

// Chosen columns of a table, one line per record: the deletion flag (' ' or
// '*'), then the raw text of each field after a '|' (padding kept, except
// that C fields lose their trailing blanks).
inline std::string columns(const std::filesystem::path& dbf, const std::vector<std::string>& names) {
  DbfContents t = read_dbf(dbf);
  std::vector<std::size_t> at;
  for (const auto& n : names)
    for (std::size_t i = 0; i < t.cols.size(); ++i)
      if (t.cols[i].name == n) at.push_back(i);
  std::string out;
  for (const Row& r : t.rows) {
    out += r.deleted ? '*' : ' ';
    for (std::size_t i : at) {
      std::string v = r.values[i];
      if (t.cols[i].type == 'C') v.erase(v.find_last_not_of(' ') + 1);
      out += '|';
      out += v;
    }
    out += '\n';
  }
  return out;
}

inline const std::string kCrLf = "\r\n";

}  // namespace kestrin::test
