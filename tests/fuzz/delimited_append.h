// Fuzz check: any bytes as geo2.txt, appended to a table of the location
// table's layout (geo.dbf's sixteen fields) and to a table of narrow fields.
//
// Properties: the append succeeds; it adds one record per line (lines end
// at CR LF only, a last 0x1A of the file is no part of it, nothing after a
// last CR LF); each record holds the columns a plain reading of the line
// gives (blanks before a column skipped, a quoted text to its closing quote,
// else up to the comma), C fields cut or padded to their width, N fields the
// field text of VAL of their first width characters (0 when it does not
// fit); the table opens again with those records and ends in 0x1A.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "base/numeric.h"
#include "fuzz/harness.h"
#include "tables/catalogue.h"
#include "tables/dbf_file.h"
#include "tables/delimited.h"
#include "tables/table.h"

namespace kestrin::fuzz {

namespace delimited_detail {

inline std::vector<FieldDef> location_fields() {
  std::vector<FieldDef> fields;
  for (const StructureRecord& r : location_structure()) {
    FieldDef f;
    for (char c : r.name) f.name += static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    f.type = r.type == "c" ? 'C' : 'N';
    f.width = r.len;
    f.decimals = r.dec == kBlankDecimals ? 0 : r.dec;
    fields.push_back(f);
  }
  return fields;
}

inline std::vector<FieldDef> narrow_fields() {
  return {{"A", 'C', 1, 0}, {"B", 'N', 1, 0}, {"C", 'N', 4, 2}, {"D", 'C', 3, 0}, {"E", 'N', 3, 0}};
}

// The lines of the file, as the reader of a comma-separated file sees them.
inline std::vector<std::string> lines_of(std::string_view bytes) {
  if (!bytes.empty() && bytes.back() == '\x1A') bytes.remove_suffix(1);
  std::vector<std::string> lines;
  for (;;) {
    const std::size_t end = bytes.find("\r\n");
    if (end == std::string_view::npos) break;
    lines.emplace_back(bytes.substr(0, end));
    bytes.remove_prefix(end + 2);
  }
  if (!bytes.empty()) lines.emplace_back(bytes);
  return lines;
}

// The column texts of a line, one per field; "" for the fields it does not reach.
inline std::vector<std::string> columns_of(std::string_view line, std::size_t fields) {
  std::vector<std::string> out;
  bool more = true;
  while (out.size() < fields) {
    if (!more) {
      out.emplace_back();
      continue;
    }
    std::size_t p = line.find_first_not_of(' ');
    if (p == std::string_view::npos) p = line.size();
    line.remove_prefix(p);
    std::string_view text;
    if (!line.empty() && line.front() == '"') {
      const std::size_t close = line.find('"', 1);
      text = line.substr(1, close == std::string_view::npos ? std::string_view::npos : close - 1);
      if (close == std::string_view::npos) {
        line = {};
        more = false;
      } else {
        line.remove_prefix(close + 1);
      }
      const std::size_t comma = line.find(',');
      if (more && comma == std::string_view::npos) more = false;
      if (more) line.remove_prefix(comma + 1);
    } else {
      const std::size_t comma = line.find(',');
      text = line.substr(0, comma);
      if (comma == std::string_view::npos) {
        more = false;
      } else {
        line.remove_prefix(comma + 1);
      }
    }
    out.emplace_back(text);
  }
  return out;
}

inline std::string expected_record(const std::vector<FieldDef>& fields,
                                   const std::vector<std::string>& cols) {
  std::string record = " ";
  for (std::size_t i = 0; i < fields.size(); ++i) {
    const FieldDef& f = fields[i];
    const auto w = static_cast<std::size_t>(f.width);
    const std::string head = cols[i].substr(0, w);
    if (f.type == 'N') {
      std::optional<std::string> t = field_text(val(head), f.width, f.decimals);
      record += t ? *t : *field_text(whole(0), f.width, f.decimals);
    } else {
      record += head + std::string(w - head.size(), ' ');
    }
  }
  return record;
}

inline std::string append_into(const std::filesystem::path& dir, const char* name,
                               const std::vector<FieldDef>& fields, std::string_view bytes) {
  const std::filesystem::path table_file = dir / name;
  DefaultWhenAllowed answers;
  ErrorReport report(answers);
  {
    DbfFile::Opened created = DbfFile::create(table_file, fields);
    if (created.status != OpenStatus::Ok) return "the table could not be created";
    Table table(std::move(created.file), report, "GEO");
    try {
      if (!append_delimited(table, dir / "geo2.txt", "geo2.txt", report)) return "the append failed";
    } catch (const QuitRun& q) {
      return "the append reported " + q.error.message();
    }
    if (!answers.first().empty()) return "the append reported " + answers.first();
  }

  const std::vector<std::string> lines = lines_of(bytes);
  DbfFile::Opened o = DbfFile::open(table_file);
  if (o.status != OpenStatus::Ok) return "the table does not open again after the append";
  if (o.file->record_count() != lines.size()) return "not one record per line";
  std::string rec;
  for (std::uint32_t r = 1; r <= o.file->record_count(); ++r) {
    o.file->read_record(r, rec);
    if (rec != expected_record(fields, columns_of(lines[r - 1], fields.size())))
      return "record " + std::to_string(r) + " does not hold its line's columns";
  }
  const std::string disk = get_file(table_file);
  if (disk.empty() || disk.back() != '\x1A') return "the table does not end in 0x1A";
  return "";
}

}  // namespace delimited_detail

inline std::string check_delimited_append(const std::filesystem::path& dir, std::string_view bytes) {
  namespace d = delimited_detail;
  put_file(dir / "geo2.txt", bytes);
  if (std::string p = d::append_into(dir, "geo.dbf", d::location_fields(), bytes); !p.empty())
    return "geo: " + p;
  if (std::string p = d::append_into(dir, "narrow.dbf", d::narrow_fields(), bytes); !p.empty())
    return "narrow: " + p;
  return "";
}

}  // namespace kestrin::fuzz
