// The command "copy A+B C", run in process: C becomes the bytes of A
// followed by the bytes of B, each whole, but for B's end-of-file mark: a
// 0x1A that is B's last byte (the mark that closing a spool file adds) is
// not copied, and no mark is added. A 0x1A anywhere else, in A or within B
// (a location name may hold one), is copied like any other byte. C may be A
// or B.
//
// The command is exactly "copy ", A, "+", B, " ", C, with single separators;
// A, B and C are plain file names in the run's folder (not empty, no "/",
// "\" or ".."). The new C is written beside the old one and renamed over it
// only when every byte was written, so a failure leaves C whole.
//
// Failures go through the error report:
//   "Error TERM/2018  Invalid copy command: <command>"  Quit/Default
//   "Error TERM/2017  Invalid file name: <name>"        Quit/Default
//     (an empty name shows the whole command instead)
//   "Error TERM/2014  Open error: <A or B>"  (OS code)  Quit/Retry/Default
//     (a pipe or device is none to read, found without waiting: 22; a file
//     is read as far as it reached when opened)
//   "Error TERM/2015  Read error: <A or B>"  (OS code)  Quit/Retry/Default
//     (a folder: 21)
//   "Error TERM/2013  Create error: <C>"     (OS code)  Quit/Retry/Default
//   "Error TERM/2016  Write error: <C>"      (OS code)  Quit/Retry/Default
// "Retry" runs the whole copy again; "Default" leaves C as it was.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"

namespace kestrin {

struct CopyCommand {
  std::string first;   // A
  std::string second;  // B
  std::string target;  // C
};

// The parts of "copy A+B C", or std::nullopt when the text has another form.
// The names are not checked here.
std::optional<CopyCommand> parse_copy_command(std::string_view command);

// A plain file name of the run's folder: not empty, no "/", "\" or "..".
bool plain_file_name(std::string_view name);

// Runs the command in `dir`. Returns true when C was written, false when a
// failure was reported and "Default" taken.
bool run_copy_command(const std::filesystem::path& dir, std::string_view command, ErrorReport& errors);

}  // namespace kestrin
