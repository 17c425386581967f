// Text in a named encoding as UTF-8: the conversion of a whole file's bytes
// from any encoding that iconv knows by name ("latin1", "cp1252",
// "UTF-16", ...), strictly: a byte that is no text of that encoding is a
// failure, never replaced or skipped. A byte order mark that the encoding
// reads (UTF-16's, UTF-8's) is not dropped here; it comes out as U+FEFF
// where the encoding keeps it, for the caller to drop.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace kestrin {

struct DecodeFailure {
  bool unknown_encoding = false;  // iconv has no such name
  std::size_t at = 0;             // otherwise: the offset of the first byte that is not text
};

// True for "UTF-8" and "utf8" in any case: the bytes need no conversion.
bool is_utf8_name(std::string_view encoding);

// The UTF-8 text of `bytes` in `encoding`; nullopt with `failure` filled when
// the name is unknown or a byte (or a sequence cut at the end) is not text of
// that encoding.
std::optional<std::string> decode_to_utf8(std::string_view bytes, const std::string& encoding,
                                          DecodeFailure& failure);

}  // namespace kestrin
