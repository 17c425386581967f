// Text of the tables as UTF-8. Names in DBF fields arrive as bytes in
// whatever encoding the earlier tools wrote: UTF-8, or a single-byte code
// page (Windows-1252, of which Latin-1 is a part). to_utf8 passes bytes that
// are valid UTF-8 through unchanged and decodes anything else as
// Windows-1252; its five unassigned bytes (0x81, 0x8D, 0x8F, 0x90, 0x9D)
// become the control characters of the same number, so no byte is lost.
#pragma once

#include <string>
#include <string_view>

namespace kestrin {

// True when `bytes` is well-formed UTF-8 (no overlong forms, no surrogates,
// nothing above U+10FFFF). ASCII is valid UTF-8.
bool is_valid_utf8(std::string_view bytes);

std::string to_utf8(std::string_view bytes);

}  // namespace kestrin
