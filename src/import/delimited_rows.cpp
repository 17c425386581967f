#include "import/delimited_rows.h"

#include <csv.h>

#include <algorithm>
#include <cstring>

#include "import/import_error.h"

namespace kestrin::import {

namespace {

// What libcsv's callbacks fill: the fields of the row being read, side by
// side in one buffer.
struct Collector {
  std::string bytes;
  std::vector<std::size_t> ends;  // end of each field in bytes
  Row row;
  std::size_t start_line = 0;  // where the row being read began
  bool between_rows = true;
  std::size_t rows = 0;
  const std::function<void(const Row&)>* on_row = nullptr;
};

void on_field(void* data, std::size_t len, void* user) {
  auto& c = *static_cast<Collector*>(user);
  if (len > 0) c.bytes.append(static_cast<const char*>(data), len);
  c.ends.push_back(c.bytes.size());
}

void on_row_end(int, void* user) {
  auto& c = *static_cast<Collector*>(user);
  bool blank = c.bytes.empty();
  if (!blank) {
    c.row.line = c.start_line;
    c.row.fields.clear();
    std::size_t from = 0;
    for (std::size_t end : c.ends) {
      c.row.fields.emplace_back(c.bytes.data() + from, end - from);
      from = end;
    }
    ++c.rows;
    (*c.on_row)(c.row);
  }
  c.bytes.clear();
  c.ends.clear();
  c.between_rows = true;
}

int blank_only(unsigned char c) {
  return c == CSV_SPACE ? 1 : 0;
}

class Parser {
 public:
  explicit Parser(char separator) {
    if (csv_init(&p_, 0) != 0) throw ImportError{"", 0, "out of memory"};
    csv_set_delim(&p_, static_cast<unsigned char>(separator));
    csv_set_space_func(&p_, blank_only);  // a tab may be the separator
  }
  ~Parser() { csv_free(&p_); }
  Parser(const Parser&) = delete;
  Parser& operator=(const Parser&) = delete;
  csv_parser* get() { return &p_; }

 private:
  csv_parser p_{};
};

}  // namespace

std::size_t line_at(std::string_view text, std::size_t offset) {
  const std::string_view before = text.substr(0, offset);
  std::size_t ends = static_cast<std::size_t>(std::count(before.begin(), before.end(), '\n'));
  for (std::size_t i = 0; i < before.size(); ++i)
    if (before[i] == '\r' && (i + 1 >= text.size() || text[i + 1] != '\n')) ++ends;
  return 1 + ends;
}

char detect_separator(std::string_view text) {
  const std::string_view first = text.substr(0, text.find_first_of("\r\n"));
  if (first.find('\t') != std::string_view::npos) return '\t';
  if (first.find(';') != std::string_view::npos && first.find(',') == std::string_view::npos) return ';';
  return ',';
}

void read_rows(std::string_view text, char separator, const std::string& file,
               const std::function<void(const Row&)>& on_row) {
  Parser parser(separator);
  Collector c;
  c.on_row = &on_row;
  // The text goes to libcsv a line at a time (up to and with its CR LF, LF
  // or CR), so that each row knows the line it begins on.
  std::size_t line = 1;
  std::size_t at = 0;
  std::size_t lf = std::min(text.find('\n'), text.size());  // the next LF at or after `at`, or the end
  while (at < text.size()) {
    if (lf < at) lf = std::min(text.find('\n', at), text.size());
    std::size_t end = lf == text.size() ? text.size() : lf + 1;
    if (const void* cr = std::memchr(text.data() + at, '\r', lf - at); cr != nullptr) {
      const auto cr_at = static_cast<std::size_t>(static_cast<const char*>(cr) - text.data());
      if (cr_at + 1 != lf) end = cr_at + 1;  // a CR alone ends the line
    }
    const std::string_view chunk = text.substr(at, end - at);
    if (c.between_rows && chunk.find_first_not_of("\r\n") != std::string_view::npos) {
      c.start_line = line;
      c.between_rows = false;
    }
    if (csv_parse(parser.get(), chunk.data(), chunk.size(), on_field, on_row_end, &c) != chunk.size())
      throw ImportError{file, line, csv_strerror(csv_error(parser.get()))};
    at = end;
    ++line;
  }
  // libcsv tells an open quote at the end only in its strict mode, which
  // would also refuse the stray quotes it otherwise takes as text.
  constexpr int kFieldBegun = 2;  // libcsv's parser state inside a field
  if ((parser.get()->quoted != 0 && parser.get()->pstate == kFieldBegun) ||
      csv_fini(parser.get(), on_field, on_row_end, &c) != 0)
    throw ImportError{file, c.start_line,
                      "a quoted field is not closed: a double quote is missing (write a quote inside a "
                      "quoted field as \"\")"};
  if (c.rows == 0) throw ImportError{file, 0, "empty: the first line must name the columns"};
}

}  // namespace kestrin::import
