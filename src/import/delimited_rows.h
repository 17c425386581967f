// The rows of a delimited text (comma, semicolon or tab between fields, a
// header line first), parsed by libcsv: RFC 4180 quoting (a field between
// double quotes may hold the separator, line breaks and "" for a quote),
// CR LF, LF or CR line ends, blank lines skipped.
//
// Contract:
// - Every row goes to on_row in file order, the header first, with the line
//   on which the row begins (1-based, counting CR LF, LF and a lone CR as
//   line ends; a quoted field with line breaks makes the next row begin
//   further down). Fields are views that hold until
//   on_row returns; blanks around an unquoted field are dropped, those
//   inside quotes kept. A row whose fields are all empty is skipped.
// - A quoted field still open at the end of the text throws ImportError
//   with the line where its row begins. A text without any row throws
//   ImportError ("empty: the first line must name the columns").
// - detect_separator looks at the first line only: a tab makes it tab, else
//   a semicolon without a comma makes it ';', else ','.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace kestrin::import {

struct Row {
  std::size_t line = 0;
  std::vector<std::string_view> fields;
};

char detect_separator(std::string_view text);

// The line (1-based) that holds byte `offset` of `text`, line ends counted
// as read_rows counts them.
std::size_t line_at(std::string_view text, std::size_t offset);

void read_rows(std::string_view text, char separator, const std::string& file,
               const std::function<void(const Row&)>& on_row);

}  // namespace kestrin::import
