/*
 * Turns a spool's bytes into report bytes and writes them by replacement. copy_out reads the spool
 * in chunks, passes each through one CopyOutFilter and hands what comes out to a FileReplacement,
 * whose commit puts the result in place. The filter carries an undecided first CR and a count of
 * blanks from one call to the next, so finish must follow the last feed.
 */
#include "text/copy_out.h"

#include <cstdio>
#include <cstring>
#include <optional>
#include <vector>

#include "base/folder_files.h"
#include "text/file_replacement.h"

namespace kestrin {

namespace {

constexpr std::size_t kBuffer = 1 << 16;
constexpr char CR = '\r';
constexpr char LF = '\n';
constexpr char kEndOfFile = 0x1A;

RuntimeError output_failure(int code, const char* description, std::string_view output_name, int os_code) {
  return RuntimeError{.subsystem = "TERM", .code = code, .description = description,
                      .filename = std::string(output_name), .os_code = os_code, .can_retry = true,
                      .can_default = true, .routine = "COPY_OUT"};
}

}  // namespace

// Bytes go singly only until the head is decided, at most two of them; the rest of the piece goes
// to the body that works by runs. A piece that ends right after a first CR leaves SawCr for the
// next call.
void CopyOutFilter::feed(std::string_view in, std::string& out) {
  std::size_t i = 0;
  for (; i < in.size() && head_ != Head::Done; ++i) {
    const char c = in[i];
    switch (head_) {
      case Head::Start:
        if (c == CR) {
          head_ = Head::SawCr;
        } else {
          head_ = Head::Done;
          body(c, out);
        }
        break;
      case Head::SawCr:
        head_ = Head::Done;
        if (c != LF) {  // not the spool's leading line break: keep both
          body(CR, out);
          body(c, out);
        }
        break;
      case Head::Done:
        break;
    }
  }
  body(in.substr(i), out);
}

void CopyOutFilter::finish(std::string& out) {
  // A spool that is a single CR never got a second byte to decide it, so the CR is still owed.
  if (head_ == Head::SawCr) body(CR, out);
  head_ = Head::Done;
  held_blanks_ = 0;  // the blanks at the very end are dropped
}

void CopyOutFilter::body(char c, std::string& out) {
  // Returns before the held blanks are written, so blanks ahead of a final 0x1A still count as the
  // very end.
  if (c == kEndOfFile) return;
  if (c == ' ') {
    ++held_blanks_;
    return;
  }
  if (held_blanks_ != 0) {
    out.append(held_blanks_, ' ');
    held_blanks_ = 0;
  }
  out.push_back(c);
}

void CopyOutFilter::body(std::string_view bytes, std::string& out) {
  // Between the 0x1A bytes, whole runs at once: the blanks that end a run
  // are held, as they may be the very end.
  while (!bytes.empty()) {
    const void* end_byte = std::memchr(bytes.data(), kEndOfFile, bytes.size());
    const std::size_t n =
        end_byte == nullptr ? bytes.size() : static_cast<std::size_t>(static_cast<const char*>(end_byte) - bytes.data());
    const std::string_view run = bytes.substr(0, n);
    bytes.remove_prefix(end_byte == nullptr ? n : n + 1);
    const std::size_t last = run.find_last_not_of(' ');
    if (last == std::string_view::npos) {
      held_blanks_ += run.size();
      continue;
    }
    if (held_blanks_ != 0) {
      out.append(held_blanks_, ' ');
      held_blanks_ = 0;
    }
    out.append(run.data(), last + 1);
    // The count is zero by now, so this sets it. For "a b  " last is 2: "a b" goes out and 5 - 2 -
    // 1 = 2 blanks are held.
    held_blanks_ = run.size() - last - 1;
  }
}

std::string copy_out_bytes(std::string_view spool) {
  CopyOutFilter f;
  std::string out;
  f.feed(spool, out);
  f.finish(out);
  return out;
}

bool copy_out(const std::filesystem::path& dir, std::string_view spool_name, std::string_view output_name,
              ErrorReport& errors) {
  const std::filesystem::path spool_path = dir / std::string(spool_name);
  const std::filesystem::path output_path = dir / std::string(output_name);
  std::vector<char> chunk(kBuffer);

  return errors.attempt([&]() -> std::optional<RuntimeError> {
    FileReplacement output(output_path);
    if (int os = output.create(); os != 0) return output_failure(2013, "Create error", output_name, os);

    // Made inside the attempt, so that a Retry starts again at the spool's head with no blanks
    // held.
    CopyOutFilter filter;
    std::string produced;
    if (InputFile in; in.open(spool_path) == 0) {
      for (;;) {
        const ssize_t n = in.read(chunk.data(), chunk.size());
        if (n <= 0) break;  // end of file, or a failed read
        filter.feed(std::string_view(chunk.data(), static_cast<std::size_t>(n)), produced);
        // A failed write shows only in commit's result. feed appends, so produced must be emptied
        // before the next chunk.
        output.write(produced);
        produced.clear();
      }
    }
    filter.finish(produced);
    output.write(produced);

    if (int os = output.commit(); os != 0) return output_failure(2016, "Write error", output_name, os);
    return std::nullopt;
  });
}

}  // namespace kestrin
