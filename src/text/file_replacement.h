// Writing a file by replacement: the new bytes go into a file beside the
// target ("<target>.new"), which is renamed over the target only after every
// byte was written and the file was closed. Until then the target keeps its
// old bytes; a replacement that is abandoned or fails removes the new file.
// Whatever but a directory stands under the new file's name is removed
// first, so a link there is replaced, never written through; a target that
// is a link is replaced by the rename too.
//
// Writes are buffered. The first failure is remembered (its OS code) and
// later writes are skipped; commit() reports it.
#pragma once

#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>

#include "base/error.h"

namespace kestrin {

class InputFile;

class FileReplacement {
 public:
  explicit FileReplacement(std::filesystem::path target);
  ~FileReplacement();  // removes the new file when not committed
  FileReplacement(const FileReplacement&) = delete;
  FileReplacement& operator=(const FileReplacement&) = delete;

  // The file beside `target` that receives the new bytes.
  static std::filesystem::path beside(const std::filesystem::path& target);

  // Creates (empties) the new file. Returns 0 or the OS code of the failure.
  int create();
  void write(std::string_view bytes);
  // Up to n bytes of `in`'s rest appended inside the kernel, each stretch
  // asked of the write gate as a write is; the count copied. It stops
  // short, leaving the rest to be read and written, where the kernel
  // cannot copy (or a read or write fails: written again, it is reported
  // as ever) and after a failed write.
  std::size_t copy_from(InputFile& in, std::size_t n);
  // Closes the new file and renames it over the target. Returns 0, or the OS
  // code of the first failed write, of the close or of the rename; on failure
  // the new file is removed and the target is untouched.
  int commit();

 private:
  void discard();

  std::filesystem::path target_;
  std::filesystem::path fresh_;
  std::FILE* file_ = nullptr;
  int failure_ = 0;
};

// The whole of `bytes` written to `target` by replacement, for the tools
// that write whole files (kestrin-map, kestrin-export). A failure goes to
// the error report as "Error SUBSYSTEM/1002  Create error: NAME" or
// "Error SUBSYSTEM/1003  Write error: NAME" with the OS code
// (Quit/Retry/Default; Retry writes the file again). True when written.
bool replace_file(const std::filesystem::path& target, std::string_view bytes, ErrorReport& errors,
                  const std::string& subsystem, const std::string& routine);

}  // namespace kestrin
