/*
 * Builds a dBASE III table as one byte string in memory and takes such bytes apart again, so tests
 * can compare fields down to their padding. The writer lays out a header, a 32-byte descriptor per
 * column and fixed-width records, then passes the string to write_file. The reader follows the
 * same offsets and checks the record length and file size before it cuts out records; the text
 * dump is built on it. The table helpers at the end fix the column layouts and put struct fields
 * into column order.
 */
#include "support/dbf_fixture.h"

#include <cstdint>
#include <stdexcept>

#include "support/test_support.h"

namespace kestrin::test {

namespace fs = std::filesystem;

namespace {

// Stores the low byte first, over bytes that must already exist: 300 becomes 2C 01.
void put16(std::string& s, std::size_t at, unsigned v) {
  s[at] = static_cast<char>(v & 0xFF);
  s[at + 1] = static_cast<char>((v >> 8) & 0xFF);
}

void put32(std::string& s, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) s[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

// Without the casts to unsigned char, a byte such as 0x81 could be sign-extended and spoil the
// high bits of the result.
unsigned get16(const std::string& s, std::size_t at) {
  return static_cast<unsigned char>(s[at]) | (static_cast<unsigned char>(s[at + 1]) << 8);
}

std::uint32_t get32(const std::string& s, std::size_t at) {
  std::uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(s[at + i]);
  return v;
}

std::string fit(const Col& c, const std::string& v) {
  std::string out;
  // Numbers are padded on the left, so "9" in width 6 becomes five blanks and a 9. In both
  // branches an overlong value keeps its first width characters and an empty one becomes all
  // blanks.
  if (c.type == 'N') {
    if (v.size() >= static_cast<std::size_t>(c.width)) return v.substr(0, c.width);
    return std::string(c.width - v.size(), ' ') + v;
  }
  out = v.substr(0, std::min<std::size_t>(v.size(), c.width));
  out.resize(c.width, ' ');
  return out;
}

}  // namespace

void write_dbf(const fs::path& path, const std::vector<Col>& cols, const std::vector<Row>& rows) {
  // With the three columns of ti.dbf this gives 32 + 96 + 1 = 129 header bytes, and reclen becomes
  // 1 + 10 + 8 + 6 = 25, the extra byte being the deletion flag.
  std::size_t header = 32 + 32 * cols.size() + 1;
  unsigned reclen = 1;
  for (const auto& c : cols) reclen += c.width;
  std::string s(header, '\0');
  s[0] = 3;
  s[1] = 126;
  s[2] = 1;
  s[3] = 1;
  put32(s, 4, static_cast<std::uint32_t>(rows.size()));
  put16(s, 8, static_cast<unsigned>(header));
  put16(s, 10, reclen);
  for (std::size_t i = 0; i < cols.size(); ++i) {
    std::size_t d = 32 + 32 * i;
    // Stopping at ten characters leaves the eleventh name byte zero, which ends the name.
    for (std::size_t k = 0; k < cols[i].name.size() && k < 10; ++k) s[d + k] = cols[i].name[k];
    s[d + 11] = cols[i].type;
    // A text column wider than 255 spreads its width over the decimals byte too; read_dbf joins
    // the two bytes again for type C.
    if (cols[i].type == 'C' && cols[i].width > 255) {
      put16(s, d + 16, static_cast<unsigned>(cols[i].width));
    } else {
      s[d + 16] = static_cast<char>(cols[i].width);
      s[d + 17] = static_cast<char>(cols[i].decimals);
    }
  }
  s[header - 1] = 0x0D;
  for (const auto& r : rows) {
    s += r.deleted ? '*' : ' ';
    // A row with fewer values than columns gets blank fields, so each record still has reclen
    // bytes.
    for (std::size_t i = 0; i < cols.size(); ++i)
      s += fit(cols[i], i < r.values.size() ? r.values[i] : std::string());
  }
  s += '\x1A';
  write_file(path, s);
}

DbfContents read_dbf(const fs::path& path) {
  std::string s = read_file(path);
  if (s.size() < 33) throw std::runtime_error("short table " + path.string());
  DbfContents t;
  std::uint32_t count = get32(s, 4);
  unsigned header = get16(s, 8), reclen = get16(s, 10);
  unsigned used = 1;
  for (std::size_t d = 32; d + 32 <= header && s[d] != 0x0D; d += 32) {
    Col c;
    for (std::size_t k = 0; k < 11 && s[d + k] != '\0'; ++k) c.name += s[d + k];
    c.type = s[d + 11];
    c.width = static_cast<unsigned char>(s[d + 16]);
    c.decimals = static_cast<unsigned char>(s[d + 17]);
    if (c.type == 'C') c.width = static_cast<int>(get16(s, d + 16)), c.decimals = 0;
    used += c.width;
    t.cols.push_back(c);
  }
  // Fields are cut by column width and records by reclen, so the two must agree or later fields
  // would shift.
  if (used != reclen) throw std::runtime_error("record length disagrees in " + path.string());
  // Extra bytes are accepted because the 0x1A end mark follows the records.
  if (s.size() < header + static_cast<std::size_t>(count) * reclen)
    throw std::runtime_error("records missing in " + path.string());
  for (std::uint32_t r = 0; r < count; ++r) {
    std::size_t at = header + static_cast<std::size_t>(r) * reclen;
    Row row;
    row.deleted = s[at] == '*';
    std::size_t off = at + 1;
    for (const auto& c : t.cols) {
      row.values.push_back(s.substr(off, c.width));
      off += c.width;
    }
    t.rows.push_back(row);
  }
  return t;
}

std::string dump_dbf(const fs::path& path) {
  DbfContents t = read_dbf(path);
  std::string out;
  for (const auto& r : t.rows) {
    out += r.deleted ? '*' : ' ';
    for (std::size_t i = 0; i < r.values.size(); ++i) {
      if (i) out += '|';
      out += r.values[i];
    }
    out += '\n';
  }
  return out;
}

void write_ti(const fs::path& dir, const std::vector<Patent>& patents) {
  std::vector<Row> rows;
  // NR stays blank here; a test that needs it calls write_dbf directly.
  for (const auto& p : patents) rows.push_back({{p.patnr, "", p.tc}});
  write_dbf(dir / "ti.dbf", {{"PATNR", 'C', 10}, {"NR", 'C', 8}, {"TC", 'N', 6}}, rows);
}

void write_temp2(const fs::path& dir, const std::vector<Link>& links) {
  std::vector<Row> rows;
  // Link declares nr last so that it can be omitted, but the table has it second.
  for (const auto& l : links) rows.push_back({{l.patnr, l.nr, l.city, l.state, l.country}});
  write_dbf(dir / "temp2.dbf",
            {{"PATNR", 'C', 10}, {"NR", 'C', 8}, {"CITY", 'C', 40}, {"STATE", 'C', 4}, {"COUNTRY", 'C', 4}},
            rows);
}

void write_words(const fs::path& dir, const std::vector<Word>& words) {
  std::vector<Row> rows;
  for (const auto& w : words) rows.push_back({{w.word, w.varname, w.fwordcount, w.patcount, w.wordcount}});
  write_dbf(dir / "words.dbf",
            {{"WORD", 'C', 80},
             {"VARNAME", 'C', 8},
             {"FWORDCOUNT", 'N', 10, 5},
             {"PATCOUNT", 'N', 6},
             {"WORDCOUNT", 'N', 6}},
            rows);
}

}  // namespace kestrin::test
