// Test fixtures written and read byte by byte, independently of the table
// layer under test: a DBF writer for input tables and a raw DBF reader for
// checking what the program left on disk.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace kestrin::test {

struct Col {
  std::string name;  // as stored (upper case)
  char type = 'C';
  int width = 10;
  int decimals = 0;
};

struct Row {
  std::vector<std::string> values;  // C: text (padded); N: number text, right-aligned; "" = blank
  bool deleted = false;
};

// Writes a dBASE III table (version 3, date 2026-01-01, 0x1A after the records).
void write_dbf(const std::filesystem::path& path, const std::vector<Col>& cols, const std::vector<Row>& rows);

struct DbfContents {
  std::vector<Col> cols;
  std::vector<Row> rows;  // raw field texts, exactly as stored (padding kept)
};
// Reads a table; throws std::runtime_error when the bytes are not a consistent table.
DbfContents read_dbf(const std::filesystem::path& path);

// Compact text of a table for expectations: one line per record,
// flag (' ' or '*') then the field texts joined by '|', padding kept.
std::string dump_dbf(const std::filesystem::path& path);

// The standard input tables of the tool chain, with typical widths:
//   ti.dbf    PATNR C(10), NR C(8), TC N(6)
//   temp2.dbf PATNR C(10), NR C(8), CITY C(40), STATE C(4), COUNTRY C(4)
//   words.dbf WORD C(80), VARNAME C(8), FWORDCOUNT N(10,5), PATCOUNT N(6), WORDCOUNT N(6)
struct Patent { std::string patnr; std::string tc; };
struct Link { std::string patnr; std::string city; std::string state; std::string country; std::string nr = ""; };
struct Word {
  std::string word;
  std::string fwordcount;
  std::string patcount;
  std::string wordcount;
  std::string varname = "";
};
void write_ti(const std::filesystem::path& dir, const std::vector<Patent>& patents);
void write_temp2(const std::filesystem::path& dir, const std::vector<Link>& links);
void write_words(const std::filesystem::path& dir, const std::vector<Word>& words);

}  // namespace kestrin::test
