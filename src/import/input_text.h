// The text of an input file as UTF-8, the encoding of every table and of
// geo.txt that the importer writes.
//
// - No encoding, "UTF-8" or "utf8" (any case): the bytes are taken as they
//   are; a byte order mark at the start is dropped. Whether each value is
//   valid UTF-8 is checked where the value is used (values.h), so that a
//   stray byte costs one row, not the file.
// - Any other name is an iconv name (latin1, cp1252, utf-16, ...): the
//   bytes are converted to UTF-8 (text/encoding_decode.h), and a byte order
//   mark dropped. An unknown name, or bytes that are not text of that
//   encoding, throw ImportError naming the file (and the line of the first
//   such byte).
#pragma once

#include <string>

namespace kestrin::import {

// The UTF-8 text of `bytes`, read from `file` (for messages).
std::string input_text(std::string bytes, const std::string& encoding, const std::string& file);

}  // namespace kestrin::import
