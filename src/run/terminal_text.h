// Bytes from the data (location names, field names) on their way to a
// terminal: control bytes would not be shown but obeyed (an ESC sequence
// can retitle the window or reprogram the terminal), so they are shown as
// visible escapes instead, in the caret notation of `cat -v`: ^[ for ESC,
// ^G for BEL, ^@ for NUL, ^? for DEL, and M-^[ for the C1 control 0x9B,
// whether it comes as a byte of its own or as its UTF-8 form. CR and LF
// stay as they are; so do all other bytes, UTF-8 characters included.
//
// Only for a stream that is a terminal: into pipes and files the program
// writes its bytes unchanged.
#pragma once

#include <string>
#include <string_view>

namespace kestrin {

std::string shown_on_terminal(std::string_view bytes);

// Whether the descriptor is a terminal.
bool is_terminal(int fd);

}  // namespace kestrin
