// Shared helpers for the tests: a fresh folder per test, whole-file reads
// and writes, running the program, and the outside xBase reader (Perl XBase).
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace kestrin::test {

// A new empty folder under the system's temporary folder, removed at the end.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(std::string_view name) const { return path_ / std::string(name); }

 private:
  std::filesystem::path path_;
};

std::string read_file(const std::filesystem::path& path);
void write_file(const std::filesystem::path& path, std::string_view bytes);
// Bytes with CR, LF and other controls shown as <CR>, <LF>, <1A>: for failure messages.
std::string visible(std::string_view bytes);

// Runs a command (argv, no shell) in `dir` with `input` on stdin; returns
// the exit status and the captured standard output and error.
struct Result {
  int status = -1;
  std::string out;
  std::string err;
};
Result run_program(const std::vector<std::string>& argv, const std::filesystem::path& dir,
                   std::string_view input);

// The great-circle distance between two points (degrees), in km.
double km_between(double lat1, double lon1, double lat2, double lon2);

// True when perl with the XBase module is installed (the outside reader).
bool have_perl_xbase();
// The records of a DBF as Perl XBase lists them: one line per record,
// values joined by "|", the deletion flag (0/1) first.
std::string perl_dbf_rows(const std::filesystem::path& dbf);
// The entries of an NTX index in index order as Perl XBase walks them:
// "recno\tkey" lines, trailing blanks of the key removed. type: "C" or "N".
std::string perl_ntx_walk(const std::filesystem::path& ntx, char type);

}  // namespace kestrin::test
