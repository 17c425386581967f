/*
 * Collects new content in a neighbouring file and renames it over the target as the last step. The
 * calls go create, then write and copy_from as often as needed, then commit. The first error
 * recorded in failure_ turns later writes and copies into no-ops, so after create only commit's
 * result needs checking. replace_file wraps this sequence for bytes already in memory.
 */
#include "text/file_replacement.h"

#include <cerrno>
#include <algorithm>
#include <cstdio>
#include <optional>
#include <system_error>

#include "base/folder_files.h"
#include "base/write_gate.h"

namespace kestrin {

namespace {

constexpr std::size_t kBufferSize = 1 << 16;
// Bytes copied inside the kernel at a time.
constexpr std::size_t kCopyStretch = std::size_t{8} << 20;

// errno after a failed call, never 0 (some failures leave it unset).
int os_error() { return errno != 0 ? errno : EIO; }

}  // namespace

FileReplacement::FileReplacement(std::filesystem::path target)
    : target_(std::move(target)), fresh_(beside(target_)) {}

FileReplacement::~FileReplacement() { discard(); }

std::filesystem::path FileReplacement::beside(const std::filesystem::path& target) {
  std::filesystem::path p = target;
  p += ".new";
  return p;
}

int FileReplacement::create() {
  discard();
  failure_ = 0;
  // Whatever an earlier run or the user left under the new file's name (a
  // link, a pipe) goes first; a directory there stays and fails the create.
  std::error_code ec;
  // symlink_status looks at the link itself, so a link that points nowhere is still found and
  // removed.
  const auto type = std::filesystem::symlink_status(fresh_, ec).type();
  if (type != std::filesystem::file_type::not_found && type != std::filesystem::file_type::directory)
    std::filesystem::remove(fresh_, ec);
  errno = 0;
  file_ = create_run_stream(fresh_);
  if (file_ == nullptr) return os_error();
  std::setvbuf(file_, nullptr, _IOFBF, kBufferSize);
  return 0;
}

void FileReplacement::write(std::string_view bytes) {
  if (file_ == nullptr || failure_ != 0 || bytes.empty()) return;
  if (int e = write_gate(fresh_); e != 0) {
    failure_ = e;
    return;
  }
  errno = 0;
  if (std::fwrite(bytes.data(), 1, bytes.size(), file_) != bytes.size()) failure_ = os_error();
}

std::size_t FileReplacement::copy_from(InputFile& in, std::size_t n) {
  std::size_t copied = 0;
  if (file_ == nullptr || failure_ != 0) return copied;
  errno = 0;
  // The kernel copy goes straight to the descriptor, past the stream's buffer; without the flush,
  // bytes written earlier would land after the copied ones.
  if (std::fflush(file_) != 0) {  // what is buffered goes first
    failure_ = os_error();
    return copied;
  }
  while (copied < n) {
    if (int e = write_gate(fresh_); e != 0) {
      failure_ = e;
      break;
    }
    const ssize_t got = in.copy_into(::fileno(file_), std::min(n - copied, kCopyStretch));
    // Neither the end of the input nor a failed copy sets failure_; the returned count tells the
    // caller how much is left to read and write.
    if (got <= 0) break;
    copied += static_cast<std::size_t>(got);
  }
  return copied;
}

int FileReplacement::commit() {
  // With no open file, because create did not succeed or commit already ran, EBADF keeps the call
  // from passing as a success.
  if (file_ == nullptr) return failure_ != 0 ? failure_ : EBADF;
  if (failure_ == 0) failure_ = write_gate(fresh_);  // the close writes what is buffered
  errno = 0;
  // Closed even after a failed write, and before the rename, because the close can itself fail
  // while writing buffered bytes.
  int closed = std::fclose(file_);
  file_ = nullptr;
  if (failure_ == 0 && closed != 0) failure_ = os_error();
  if (failure_ == 0) {
    std::error_code ec;
    std::filesystem::rename(fresh_, target_, ec);
    if (ec) failure_ = ec.value() != 0 ? ec.value() : EIO;
  }
  int result = failure_;
  if (result != 0) discard();
  return result;
}

// After a successful commit file_ is null and the rename has taken the new name away, so the
// destructor's call finds nothing to remove.
void FileReplacement::discard() {
  if (file_ != nullptr) {
    std::fclose(file_);
    file_ = nullptr;
  }
  std::error_code ec;
  if (std::filesystem::is_regular_file(fresh_, ec)) std::filesystem::remove(fresh_, ec);
}

bool replace_file(const std::filesystem::path& target, std::string_view bytes, ErrorReport& errors,
                  const std::string& subsystem, const std::string& routine) {
  const std::string name = target.filename().string();
  return errors.attempt([&]() -> std::optional<RuntimeError> {
    FileReplacement out(target);
    if (int os_code = out.create(); os_code != 0)
      return RuntimeError{.subsystem = subsystem, .code = 1002, .description = "Create error", .filename = name,
                          .os_code = os_code, .can_retry = true, .can_default = true, .routine = routine};
    out.write(bytes);
    if (int os_code = out.commit(); os_code != 0)
      return RuntimeError{.subsystem = subsystem, .code = 1003, .description = "Write error", .filename = name,
                          .os_code = os_code, .can_retry = true, .can_default = true, .routine = routine};
    return std::nullopt;
  });
}

}  // namespace kestrin
