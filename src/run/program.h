// The whole of kestrin: map layers and location statistics of patent
// geography, in the current folder or in the folder named on the command
// line (see run/command_line.h). A folder that cannot be entered, or a wrong command
// line, ends with status 2 before any file is touched.
//
// The console is the terminal (ncurses, or line by line on a terminal that
// cannot place its cursor) when standard input is one, else the plain
// console that reads keys as bytes from standard input. "Quit" in an
// error box writes the report to standard error and exits with status 1.
#pragma once

namespace kestrin {

// Runs kestrin with its command line; the exit status.
int kestrin_program(int argc, char** argv);

}  // namespace kestrin
