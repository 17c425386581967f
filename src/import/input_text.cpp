/*
 * Brings an input file's bytes to UTF-8 without a byte order mark: UTF-8 input only loses the
 * mark, other encodings go through decode_to_utf8, whose DecodeFailure decides which ImportError
 * is thrown.
 */
#include "import/input_text.h"

#include <string_view>

#include "import/delimited_rows.h"
#include "import/import_error.h"
#include "text/encoding_decode.h"

namespace kestrin::import {

namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

void drop_byte_order_mark(std::string& text) {
  // substr clamps to the length, so a text shorter than the mark just compares unequal.
  if (std::string_view(text).substr(0, kByteOrderMark.size()) == kByteOrderMark)
    text.erase(0, kByteOrderMark.size());
}

}  // namespace

std::string input_text(std::string bytes, const std::string& encoding, const std::string& file) {
  if (encoding.empty() || is_utf8_name(encoding)) {
    drop_byte_order_mark(bytes);
    return bytes;
  }
  DecodeFailure failure;
  std::optional<std::string> text = decode_to_utf8(bytes, encoding, failure);
  if (!text && failure.unknown_encoding)
    throw ImportError{"", 0,
                      "unknown encoding " + shown(encoding) +
                          " (give an iconv name such as latin1, cp1252 or utf-16; `iconv -l` lists them)"};
  if (!text)
    throw ImportError{file, line_at(bytes, failure.at),
                      "bytes that are not " + encoding + " text (give the file's encoding with --encoding)"};
  drop_byte_order_mark(*text);
  // *text is not a plain local name, so without std::move the return would copy the whole decoded
  // text.
  return std::move(*text);
}

}  // namespace kestrin::import
