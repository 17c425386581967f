// The importer's one error mechanism: a failure that stops the import
// before any file of the folder is replaced, and a row that is left out.
//
// Both are built from named fields and print as one line that names the
// file and, where there is one, the line: "links.csv:7: country "Germany"
// is not a code (two or three letters, such as DE)". ImportError is thrown
// and caught by main, which prints "kestrin-import: " and the message and
// exits with status 1.
#pragma once

#include <cstddef>
#include <string>

namespace kestrin::import {

struct ImportError {
  std::string file;      // the input or output file concerned; may be empty
  std::size_t line = 0;  // its line, 1-based; 0 = none
  std::string what;      // what is wrong and what to do

  std::string message() const;
};

struct BadRow {
  std::string file;
  std::size_t line = 0;  // the line where the row begins
  std::string what;

  std::string message() const;
};

// "file:line: what", "file: what" or "what".
std::string located(const std::string& file, std::size_t line, const std::string& what);

// A text shown in a message: between double quotes, with bytes below 0x20
// and 0x7F as <0A> and the like, cut after 40 bytes ("...").
std::string shown(std::string_view text);

}  // namespace kestrin::import
