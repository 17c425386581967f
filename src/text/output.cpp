#include "text/output.h"

#include <cerrno>
#include <utility>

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

Output::~Output() { close_spool(); }

bool Output::open_spool(std::string_view name) {
  close_spool();
  const std::string file = spool_file_name(name);
  const std::filesystem::path path = dir_ / file;
  return errors_.attempt([&]() -> std::optional<RuntimeError> {
    errno = 0;
    spool_ = std::fopen(path.c_str(), "wb");
    if (spool_ != nullptr) {
      std::setvbuf(spool_, nullptr, _IOFBF, kSpoolBuffer);
      return std::nullopt;
    }
    return file_error("TERM", 2013, "Create error", file, errno != 0 ? errno : EIO, "OPEN_SPOOL");
  });
}

void Output::close_spool() {
  if (spool_ == nullptr) return;
  std::fputc(kEndOfFile, spool_);
  std::fclose(spool_);  // failed writes to the spool are not reported
  spool_ = nullptr;
}

void Output::line(std::string_view text) { emit(text); }

void Output::empty_line() { emit(std::string_view()); }

void Output::emit(std::string_view text) {
  if (echo_) screen_.echo_line(text);
  if (spooling_ && spool_ != nullptr) {
    std::fwrite("\r\n", 1, 2, spool_);
    if (!text.empty()) std::fwrite(text.data(), 1, text.size(), spool_);
  }
}

}  // namespace kestrin
