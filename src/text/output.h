// Output lines, console echo and the spool file.
//
// An output line goes to the screen when console echo is on and into the
// spool file when spooling is on and a spool file is open. Spool file bytes:
// CR LF before every line (an empty line is CR LF alone), nothing after the
// last text, one 0x1A when the spool is closed.
//
// Open spool: closes any open spool, then creates (empties) the file; ".txt"
// is added to a name without extension. A spool that cannot be created raises
// "Error TERM/2013  Create error: temp.txt" (DOS code), Quit/Retry/Default;
// after "Default" lines reach only the screen. A write to the spool that
// fails (a full disk) would leave a short report that the copy-out takes as
// whole, so closing the spool reports the first failed write (or the close):
// "Error TERM/2016  Write error: temp.txt" (DOS code), Quit/Default; after
// "Default" the spool stays as far as it was written. The destructor closes
// an open spool with its 0x1A, without a report.
//
// The spool file lies in the run's folder. Its writes are buffered: its
// bytes are complete on disk once the spool is closed, not before.
#pragma once

#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>

#include "base/error.h"

namespace kestrin {

// Where echoed output lines go: the console.
class EchoTarget {
 public:
  virtual ~EchoTarget() = default;
  // Start a new row (scrolling on the last row) and write the text there.
  virtual void echo_line(std::string_view text) = 0;
};

class Output {
 public:
  Output(std::filesystem::path dir, EchoTarget& screen, ErrorReport& errors);
  ~Output();
  Output(const Output&) = delete;
  Output& operator=(const Output&) = delete;

  void set_echo(bool on) { echo_ = on; }
  bool echo() const { return echo_; }
  void set_spooling(bool on) { spooling_ = on; }
  bool spooling() const { return spooling_; }
  bool spool_open() const { return spool_ != nullptr; }

  // Returns false when the spool could not be created and "Default" was taken.
  bool open_spool(std::string_view name);
  void close_spool();

  void line(std::string_view text);
  void empty_line();
  // Output lines laid out as the spool holds them: each line's CR LF and
  // its text, side by side. The same bytes reach the spool as from a
  // line() for each; nothing is echoed. Precondition: echo is off.
  void laid_out_lines(std::string_view spooled);

 private:
  void emit(std::string_view text);
  // The bytes into the spool (the write gate asked once), when spooling
  // and no write of it has failed; a failure is kept for its close.
  void spool_bytes(std::string_view first, std::string_view second);
  // Writes the 0x1A and closes the spool; 0 or the OS code of the first
  // write of the spool that failed.
  int close_file();

  std::filesystem::path dir_;
  EchoTarget& screen_;
  ErrorReport& errors_;
  bool echo_ = true;
  bool spooling_ = false;
  std::FILE* spool_ = nullptr;
  std::string spool_name_;           // "temp.txt"
  std::filesystem::path spool_path_;
  int spool_failure_ = 0;            // OS code of the first failed write
};

}  // namespace kestrin
