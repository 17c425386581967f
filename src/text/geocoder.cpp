#include "text/geocoder.h"

#include <cerrno>
#include <cstdio>
#include <optional>
#include <system_error>
#include <vector>

#include "base/folder_files.h"
#include "base/write_gate.h"

namespace kestrin {

namespace {
constexpr char CR = '\r';
constexpr char LF = '\n';
}  // namespace

void GeocoderNormaliser::feed(std::string_view in, std::string& out) {
  const char* p = in.data();
  const char* const end = p + in.size();
  while (p < end) {
    // A run of bytes other than CR and LF passes both steps unchanged, at
    // once: a CR held before it is written first, and its last blanks are
    // held, as they may end the file.
    const char* stop = p;
    while (stop < end && *stop != CR && *stop != LF) ++stop;
    if (stop != p) {
      if (held_cr_) {
        held_cr_ = false;
        emit(CR, out);
      }
      const char* last = stop;
      while (last > p && last[-1] == ' ') --last;
      if (last != p) {
        out.append(held_blanks_, ' ');
        held_blanks_ = 0;
        out.append(p, static_cast<std::size_t>(last - p));
      }
      held_blanks_ += static_cast<std::size_t>(stop - last);
      p = stop;
      if (p == end) break;
    }
    if (*p++ == LF) {
      after_lf_step(CR, out);
      after_lf_step(LF, out);
    } else {
      after_lf_step(CR, out);
    }
  }
}

void GeocoderNormaliser::finish(std::string& out) {
  if (held_cr_) emit(CR, out);
  held_cr_ = false;
  held_blanks_ = 0;  // the blanks at the very end are dropped
}

// One byte of the LF step's output enters the CR CR step.
void GeocoderNormaliser::after_lf_step(char c, std::string& out) {
  if (held_cr_) {
    held_cr_ = false;
    emit(CR, out);
    if (c == CR) return;  // the pair CR CR became the one CR just written
  }
  if (c == CR) {
    held_cr_ = true;
  } else {
    emit(c, out);
  }
}

void GeocoderNormaliser::emit(char c, std::string& out) {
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

std::string normalise_geocoder_bytes(std::string_view in) {
  GeocoderNormaliser n;
  std::string out;
  n.feed(in, out);
  n.finish(out);
  return out;
}

int normalise_geocoder_file(const std::filesystem::path& from, const std::filesystem::path& to,
                            std::size_t buffer) {
  if (buffer == 0) buffer = 1;
  InputFile in;
  const bool readable = in.open(from) == 0;
  std::error_code ec;
  std::filesystem::remove(to, ec);
  std::FILE* out = create_run_stream(to);

  GeocoderNormaliser normaliser;
  std::vector<char> chunk(buffer);
  std::string produced;
  int failure = 0;  // the first failed write or close
  auto write = [&] {
    if (out != nullptr && failure == 0 && !produced.empty()) {
      failure = write_gate(to);
      errno = 0;
      if (failure == 0 && std::fwrite(produced.data(), 1, produced.size(), out) != produced.size())
        failure = errno != 0 ? errno : EIO;
    }
    produced.clear();
  };
  if (readable) {
    for (;;) {
      const ssize_t n = in.read(chunk.data(), chunk.size());
      if (n <= 0) break;  // end of file, or a failed read
      normaliser.feed(std::string_view(chunk.data(), static_cast<std::size_t>(n)), produced);
      write();
    }
    in.close();
  }
  normaliser.finish(produced);
  write();
  if (out != nullptr) {
    if (failure == 0) failure = write_gate(to);  // the close writes what is buffered
    errno = 0;
    if (std::fclose(out) != 0 && failure == 0) failure = errno != 0 ? errno : EIO;
  }
  return failure;
}

}  // namespace kestrin
