// How the terminal on standard input is driven, chosen by its type (TERM):
//
// - a type the terminal database knows and that can place the cursor: the
//   terminal console (terminal_console.h) as that type;
// - an unknown type, or none: the terminal console as "xterm", which nearly
//   every terminal in use understands (kitty, alacritty, foot, the consoles
//   of ssh clients), after one line on `notes`:
//     kestrin: unknown terminal type "xterm-kitty"; using "xterm"
//     kestrin: no terminal type (TERM is not set); using "xterm"
//   ("TERM is empty" when it is set to nothing);
// - a type that cannot place the cursor (dumb, hard-copy, generic), or an
//   unknown one where "xterm" is unknown too: the line console
//   (line_console.h), after
//     kestrin: terminal type "dumb" cannot place the cursor; showing the screens line by line
//
// nullptr when none can be set up (the caller then reads keys as bytes).
#pragma once

#include <cstdio>
#include <memory>

#include "run/console.h"

namespace kestrin {

std::unique_ptr<Console> open_terminal(std::FILE* notes = stderr);

}  // namespace kestrin
