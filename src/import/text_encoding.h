// The text of an input file as UTF-8, the encoding of every table and of
// geo.txt that the importer writes.
//
// - No encoding, "UTF-8" or "utf8" (any case): the bytes are taken as they
//   are; a byte order mark at the start is dropped. Whether each value is
//   valid UTF-8 is checked where the value is used (valid_utf8), so that a
//   stray byte costs one row, not the file.
// - Any other name is an iconv name (latin1, cp1252, utf-16, ...): the
//   bytes are converted to UTF-8, and a byte order mark dropped. An unknown
//   name, or bytes that are not text of that encoding, throw ImportError
//   naming the file (and the line of the first such byte).
#pragma once

#include <string>
#include <string_view>

namespace kestrin::import {

// The UTF-8 text of `bytes`, read from `file` (for messages).
std::string to_utf8(std::string bytes, const std::string& encoding, const std::string& file);

// True when `text` is well-formed UTF-8 (no overlong forms, no surrogates,
// nothing above U+10FFFF).
bool valid_utf8(std::string_view text);

}  // namespace kestrin::import
