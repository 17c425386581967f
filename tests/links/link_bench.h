// Test bench for the link matrix and network stages: a fresh folder, a
// memory console, scripted answers to the error report and a run context;
// plus writers of link matrices and location tables in their catalogue
// layouts.
#pragma once

#include <string>
#include <vector>

#include "base/error.h"
#include "doubles/memory_console.h"
#include "run/context.h"
#include "support/dbf_fixture.h"
#include "support/run_bench.h"
#include "support/test_support.h"

namespace kestrin::test {

using LinkBench = RunBench;

// A link matrix of N(6) fields V1..V<fields>; each row's cells given as
// texts ("" = blank), right-aligned by the writer.
inline void write_coocc(const std::filesystem::path& dir, int fields, const std::vector<std::vector<std::string>>& rows) {
  std::vector<Col> cols;
  for (int i = 1; i <= fields; ++i) cols.push_back({"V" + std::to_string(i), 'N', 6, 0});
  std::vector<Row> out;
  for (const auto& r : rows) out.push_back({r});
  write_dbf(dir / "coocc.dbf", cols, out);
}

// A location table with the three fields the network layer reads.
struct Place {
  std::string latit;  // N(10,5) text
  std::string longit;
  std::string word;
  bool deleted = false;
};
inline void write_places(const std::filesystem::path& dir, const std::vector<Place>& places) {
  std::vector<Row> rows;
  for (const auto& p : places) rows.push_back({{p.latit, p.longit, p.word}, p.deleted});
  write_dbf(dir / "geo.dbf", {{"LATIT", 'N', 10, 5}, {"LONGIT", 'N', 10, 5}, {"WORD", 'C', 80}}, rows);
}

// The locations of words.dbf by name; counts left blank.
inline void write_word_names(const std::filesystem::path& dir, const std::vector<std::string>& names) {
  std::vector<Word> words;
  for (const auto& n : names) words.push_back({n, "", "", ""});
  write_words(dir, words);
}

// One field of a table (0-based), one line per record, trailing blanks removed.
inline std::string columns_of(const std::filesystem::path& dbf, std::size_t field) {
  std::string out;
  for (const Row& r : read_dbf(dbf).rows) {
    std::string v = r.values.at(field);
    v.erase(v.find_last_not_of(' ') + 1);
    out += v + "\n";
  }
  return out;
}

}  // namespace kestrin::test
