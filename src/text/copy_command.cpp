#include "text/copy_command.h"

#include <cerrno>
#include <cstdio>
#include <vector>

#include "base/folder_files.h"
#include "text/file_replacement.h"

namespace kestrin {

namespace {

constexpr std::size_t kBuffer = 1 << 16;
constexpr char kEndOfFile = 0x1A;

RuntimeError copy_failure(int code, const char* description, std::string_view name, int os_code) {
  return RuntimeError{.subsystem = "TERM", .code = code, .description = description, .filename = std::string(name),
                      .os_code = os_code, .can_retry = true, .can_default = true, .routine = "COPY"};
}

int os_error() { return errno != 0 ? errno : EIO; }

// An input file, opened before anything is written: a regular file, read
// as far as it reached then (base/folder_files.h).
class Input {
 public:
  explicit Input(const std::filesystem::path& path) : open_error_(file_.open(path)) {
    // A folder opens, as ever, and fails as its first read.
    if (open_error_ == EISDIR) {
      read_error_ = EISDIR;
      open_error_ = 0;
    }
  }

  int open_error() const { return open_error_; }
  // The file is done with, and its name stands for the new file now.
  void replaced() { file_.close_aside(); }

  // Copies the file into `out`, all of it, or without its last byte when
  // `drop_final_mark` and that byte is 0x1A. Returns 0 or the OS code of a
  // failed read.
  int copy_to(FileReplacement& out, bool drop_final_mark, std::vector<char>& chunk) {
    if (read_error_ != 0) return read_error_;
    // All but the last chunk's worth is copied inside the kernel; the rest,
    // where the final mark is looked at, and whatever the kernel did not
    // copy, is read and written.
    if (file_.left() > static_cast<off_t>(chunk.size()))
      out.copy_from(file_, static_cast<std::size_t>(file_.left()) - chunk.size());
    bool mark_held = false;  // a 0x1A that ended the chunk before
    for (;;) {
      errno = 0;
      const ssize_t n = file_.read(chunk.data(), chunk.size());
      if (n < 0) return os_error();
      if (n == 0) return 0;
      std::string_view bytes(chunk.data(), static_cast<std::size_t>(n));
      if (mark_held) out.write(std::string_view(&kEndOfFile, 1));
      mark_held = drop_final_mark && bytes.back() == kEndOfFile;
      if (mark_held) bytes.remove_suffix(1);
      out.write(bytes);
    }
  }

 private:
  InputFile file_;
  int open_error_ = 0;
  int read_error_ = 0;
};

}  // namespace

std::optional<CopyCommand> parse_copy_command(std::string_view command) {
  constexpr std::string_view verb = "copy ";
  if (command.substr(0, verb.size()) != verb) return std::nullopt;
  std::string_view rest = command.substr(verb.size());
  std::size_t blank = rest.find(' ');
  if (blank == std::string_view::npos) return std::nullopt;
  std::string_view sources = rest.substr(0, blank);
  std::string_view target = rest.substr(blank + 1);
  std::size_t plus = sources.find('+');
  if (plus == std::string_view::npos) return std::nullopt;
  std::string_view first = sources.substr(0, plus);
  std::string_view second = sources.substr(plus + 1);
  if (second.find('+') != std::string_view::npos || target.find(' ') != std::string_view::npos) return std::nullopt;
  return CopyCommand{std::string(first), std::string(second), std::string(target)};
}

bool plain_file_name(std::string_view name) {
  return !name.empty() && name.find('/') == std::string_view::npos && name.find('\\') == std::string_view::npos &&
         name.find("..") == std::string_view::npos;
}

bool run_copy_command(const std::filesystem::path& dir, std::string_view command, ErrorReport& errors) {
  std::optional<CopyCommand> parsed = parse_copy_command(command);
  if (!parsed) {
    errors.raise(RuntimeError{.subsystem = "TERM", .code = 2018, .description = "Invalid copy command",
                              .operation = std::string(command), .can_default = true, .routine = "COPY"});
    return false;
  }
  for (const std::string* name : {&parsed->first, &parsed->second, &parsed->target}) {
    if (plain_file_name(*name)) continue;
    // An empty name shows the command instead.
    errors.raise(RuntimeError{.subsystem = "TERM", .code = 2017, .description = "Invalid file name",
                              .filename = *name, .operation = name->empty() ? std::string(command) : std::string(),
                              .can_default = true, .routine = "COPY"});
    return false;
  }

  const CopyCommand& c = *parsed;
  std::vector<char> chunk(kBuffer);
  return errors.attempt([&]() -> std::optional<RuntimeError> {
    Input first(dir / c.first);
    if (first.open_error() != 0) return copy_failure(2014, "Open error", c.first, first.open_error());
    Input second(dir / c.second);
    if (second.open_error() != 0) return copy_failure(2014, "Open error", c.second, second.open_error());

    FileReplacement out(dir / c.target);
    if (int os = out.create(); os != 0) return copy_failure(2013, "Create error", c.target, os);
    if (int os = first.copy_to(out, false, chunk); os != 0) return copy_failure(2015, "Read error", c.first, os);
    if (int os = second.copy_to(out, true, chunk); os != 0) return copy_failure(2015, "Read error", c.second, os);
    if (int os = out.commit(); os != 0) return copy_failure(2016, "Write error", c.target, os);
    // The old C (A or B) is freed aside.
    if (c.first == c.target) first.replaced();
    if (c.second == c.target) second.replaced();
    return std::nullopt;
  });
}

}  // namespace kestrin
