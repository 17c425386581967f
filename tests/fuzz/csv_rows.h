// Fuzz check: any bytes as a CSV table of kestrin-import, read with each
// separator (the one its header line gives and the three it takes).
//
// Properties:
// - Reading ends with the rows or with an ImportError that names a line of
//   the text; nothing else is thrown.
// - Rows come in order of their lines (CR LF, LF and a lone CR end a
//   line), each line within the text; no row
//   has all its fields empty (blank rows are skipped).
// - Writing the rows back, every field between double quotes (a quote
//   doubled), one row a line, and reading that again gives the same fields,
//   each row on the line that the line breaks before it give.
#pragma once

#include <algorithm>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "import/delimited_rows.h"
#include "import/import_error.h"

namespace kestrin::fuzz {

namespace csv_detail {

struct ReadRow {
  std::size_t line = 0;
  std::vector<std::string> fields;
  bool operator==(const ReadRow&) const = default;
};

// The rows of `text`, or the ImportError's line in `failed_at` (0 when read).
inline std::vector<ReadRow> read_all(std::string_view text, char separator, std::size_t& failed_at) {
  std::vector<ReadRow> rows;
  failed_at = 0;
  try {
    import::read_rows(text, separator, "in.csv", [&](const import::Row& r) {
      rows.push_back(ReadRow{r.line, std::vector<std::string>(r.fields.begin(), r.fields.end())});
  });
}
catch (const import::ImportError& e) {
  failed_at = e.line == 0 ? 1 : e.line;  // "empty" names no line
}
return rows;
}  // namespace csv_detail

// Line ends in `s`: CR LF counts once, a lone CR or LF once each.
inline std::size_t line_ends(std::string_view s) {
  std::size_t n = 0;
  for (std::size_t i = 0; i < s.size(); ++i)
    if (s[i] == '\n' || (s[i] == '\r' && (i + 1 == s.size() || s[i + 1] != '\n'))) ++n;
  return n;
}

inline std::string quoted(const std::vector<ReadRow>& rows, char separator, std::vector<std::size_t>& lines) {
  std::string out;
  std::size_t line = 1;
  for (const ReadRow& r : rows) {
    lines.push_back(line);
    for (std::size_t i = 0; i < r.fields.size(); ++i) {
      if (i > 0) out += separator;
      out += '"';
      for (char c : r.fields[i]) {
        if (c == '"') out += '"';
        out += c;
      }
      out += '"';
      line += line_ends(r.fields[i]);
    }
    out += '\n';
    ++line;
  }
  return out;
}

}  // namespace kestrin::fuzz

inline std::string check_csv_rows(const std::filesystem::path&, std::string_view bytes) {
  using namespace csv_detail;
  const std::size_t text_lines = 1 + line_ends(bytes);
  const char detected = import::detect_separator(bytes);
  if (detected != ',' && detected != ';' && detected != '\t')
    return "detect_separator gave another separator";
  for (const char separator : {detected, ',', ';', '\t'}) {
    const std::string which =
        std::string(" (separator ") + (separator == '\t' ? "tab" : std::string(1, separator)) + ")";
    std::size_t failed_at = 0;
    std::vector<ReadRow> rows;
    try {
      rows = read_all(bytes, separator, failed_at);
    } catch (...) {
      return "something other than an ImportError was thrown" + which;
    }
    if (failed_at > text_lines) return "the error names a line beyond the text" + which;
    std::size_t last = 0;
    for (const ReadRow& r : rows) {
      if (r.line <= last || r.line > text_lines)
        return "a row's line is out of order or beyond the text" + which;
      last = r.line;
      if (std::all_of(r.fields.begin(), r.fields.end(), [](const std::string& f) { return f.empty(); }))
        return "a row of empty fields was given" + which;
    }
    if (failed_at != 0) continue;
    std::vector<std::size_t> lines;
    const std::string again = quoted(rows, separator, lines);
    std::size_t again_failed = 0;
    std::vector<ReadRow> reread = read_all(again, separator, again_failed);
    if (rows.empty()) continue;  // "empty": nothing to write back
    if (again_failed != 0) return "the rows written back cannot be read" + which;
    if (reread.size() != rows.size()) return "the rows written back give another number of rows" + which;
    for (std::size_t i = 0; i < rows.size(); ++i) {
      if (reread[i].fields != rows[i].fields) return "the rows written back give other fields" + which;
      if (reread[i].line != lines[i]) return "the rows written back begin on other lines" + which;
    }
  }
  return "";
}

}  // namespace kestrin::fuzz
