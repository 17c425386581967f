// The copy-out: a closed spool file copied to a final report file.
//
// The output holds the spool's bytes less exactly three things: the CR LF
// that the spool puts before the first line (the spool's first two bytes,
// when they are CR LF), every 0x1A byte, and the blanks (0x20 only) at the
// very end. No other line break is removed and nothing is added. A layer
// file so becomes its lines with CR LF between them and none at the end;
// coocc.txt, whose last emitted line is empty, its rows each ended by CR LF.
// A spool that is missing or cannot be read (a pipe or device in its place
// counts as such, and is not waited on) gives an empty output file (a read
// that fails part-way ends the copy there), without a message.
//
// The output is written beside the old one and renamed over it only when
// every byte was written, so a failure never leaves it half-written. A
// failure is reported with the output file's name and the OS code, choices
// Quit/Retry/Default ("Retry" runs the whole copy again, "Default" leaves
// the old output file as it was):
//   "Error TERM/2013  Create error: patents.txt"  the new file cannot be created
//   "Error TERM/2016  Write error: patents.txt"   a write, the close or the rename failed
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

#include "base/error.h"

namespace kestrin {

// The copy-out's transformation as a stream: feed the spool in pieces of any
// size, then finish; the concatenated output does not depend on the pieces.
class CopyOutFilter {
 public:
  void feed(std::string_view in, std::string& out);
  void finish(std::string& out);

 private:
  void body(char c, std::string& out);
  void body(std::string_view bytes, std::string& out);  // as body() of each byte

  enum class Head { Start, SawCr, Done };
  Head head_ = Head::Start;
  std::size_t held_blanks_ = 0;  // blanks that may be the very end
};

// The transformation of a whole spool held in memory.
std::string copy_out_bytes(std::string_view spool);

// Copies the spool `spool_name` to `output_name`, both in `dir`. Returns
// false when a failure was reported and "Default" taken.
bool copy_out(const std::filesystem::path& dir, std::string_view spool_name, std::string_view output_name,
              ErrorReport& errors);

}  // namespace kestrin
