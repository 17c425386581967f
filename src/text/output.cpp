/*
 * Sends each output line to the screen and to the spool through emit, the spool bytes passing
 * spool_bytes, which asks the write gate and then hands them to a buffered stdio stream. The first
 * failure is kept in spool_failure_, and from then on spool_bytes drops whatever it is given. The
 * code surfaces when close_spool raises it; the destructor uses close_file alone and so discards
 * it.
 */
#include "text/output.h"

#include <cerrno>
#include <utility>

#include "base/folder_files.h"
#include "base/write_gate.h"

namespace kestrin {

namespace {

constexpr std::size_t kSpoolBuffer = 1 << 16;
constexpr char kEndOfFile = 0x1A;

// ".txt" added to a name without extension.
std::string spool_file_name(std::string_view name) {
  std::string n(name);
  if (!std::filesystem::path(n).has_extension()) n += ".txt";
  return n;
}

}  // namespace

Output::Output(std::filesystem::path dir, EchoTarget& screen, ErrorReport& errors)
    : dir_(std::move(dir)), screen_(screen), errors_(errors) {}

Output::~Output() { close_file(); }

bool Output::open_spool(std::string_view name) {
  close_spool();
  const std::string file = spool_file_name(name);
  const std::filesystem::path path = dir_ / file;
  return errors_.attempt([&]() -> std::optional<RuntimeError> {
    // Cleared so that an old errno is not reported; if creation fails without setting one, EIO
    // stands in.
    errno = 0;
    spool_ = create_run_stream(path);
    if (spool_ != nullptr) {
      // setvbuf has to come before the first write to the stream; the null pointer lets the
      // library allocate the buffer.
      std::setvbuf(spool_, nullptr, _IOFBF, kSpoolBuffer);
      spool_name_ = file;
      spool_path_ = path;
      // close_file leaves the last spool's code in place, so without this reset the new spool
      // would take no bytes.
      spool_failure_ = 0;
      return std::nullopt;
    }
    return RuntimeError{.subsystem = "TERM", .code = 2013, .description = "Create error", .filename = file,
                        .os_code = errno != 0 ? errno : EIO, .can_retry = true, .can_default = true,
                        .routine = "OPEN_SPOOL"};
  });
}

int Output::close_file() {
  if (spool_ == nullptr) return 0;
  if (spool_failure_ == 0) spool_failure_ = write_gate(spool_path_);
  errno = 0;
  // After an earlier failure the end byte is left out, and the first code is kept.
  if (spool_failure_ == 0 && std::fputc(kEndOfFile, spool_) == EOF) spool_failure_ = errno != 0 ? errno : EIO;
  errno = 0;
  // fclose flushes the buffer, so a full disk may show only here. It runs after a failure too,
  // because the stream must be released.
  if (std::fclose(spool_) != 0 && spool_failure_ == 0) spool_failure_ = errno != 0 ? errno : EIO;
  // The null pointer makes a further close_file return 0, so a failure is not raised twice.
  spool_ = nullptr;
  return spool_failure_;
}

void Output::close_spool() {
  int os = close_file();
  if (os == 0) return;
  // No Retry: the lines are gone; the spool cannot be written again.
  errors_.raise(RuntimeError{.subsystem = "TERM", .code = 2016, .description = "Write error",
                             .filename = spool_name_, .os_code = os, .can_default = true, .routine = "CLOSE_SPOOL"});
}

void Output::line(std::string_view text) { emit(text); }

void Output::empty_line() { emit(std::string_view()); }

void Output::laid_out_lines(std::string_view spooled) {
  if (!spooled.empty()) spool_bytes(spooled, {});
}

void Output::emit(std::string_view text) {
  if (echo_) screen_.echo_line(text);
  spool_bytes("\r\n", text);
}

void Output::spool_bytes(std::string_view first, std::string_view second) {
  if (!spooling_ || spool_ == nullptr || spool_failure_ != 0) return;
  spool_failure_ = write_gate(spool_path_);
  if (spool_failure_ != 0) return;
  errno = 0;
  // Only the calling thread writes the spool: its stream is not locked for
  // each part (the same bytes reach the same buffer, and the file by the
  // same writes).
  for (const std::string_view part : {first, second}) {
    // An empty part is skipped: empty_line passes no text and laid_out_lines no second part.
    if (!part.empty() && ::fwrite_unlocked(part.data(), 1, part.size(), spool_) != part.size()) {
      spool_failure_ = errno != 0 ? errno : EIO;
      return;
    }
  }
}

}  // namespace kestrin
