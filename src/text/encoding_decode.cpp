/*
 * Converts bytes to UTF-8 with iconv, enlarging the output when it fills and stopping at the first
 * input that does not convert. decode_to_utf8 opens a descriptor by name, gives it to a Converter
 * that closes it on every later return, and loops until no input is left.
 */
#include "text/encoding_decode.h"

#include <iconv.h>

#include <cerrno>

namespace kestrin {

namespace {

char lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool equal_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (lower(a[i]) != lower(b[i])) return false;
  return true;
}

class Converter {
 public:
  explicit Converter(iconv_t cd) : cd_(cd) {}
  ~Converter() { iconv_close(cd_); }
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;
  iconv_t get() const { return cd_; }

 private:
  iconv_t cd_;
};

}  // namespace

bool is_utf8_name(std::string_view encoding) {
  return equal_ignoring_case(encoding, "utf-8") || equal_ignoring_case(encoding, "utf8");
}

std::optional<std::string> decode_to_utf8(std::string_view bytes, const std::string& encoding,
                                          DecodeFailure& failure) {
  iconv_t cd = iconv_open("UTF-8", encoding.c_str());
  if (cd == reinterpret_cast<iconv_t>(-1)) {
    failure = DecodeFailure{true, 0};
    return std::nullopt;
  }
  Converter converter(cd);
  std::string out(bytes.size() * 2 + 16, '\0');
  // iconv takes a char** for its input but does not write through it.
  char* in = const_cast<char*>(bytes.data());
  std::size_t in_left = bytes.size();
  std::size_t done = 0;
  while (in_left > 0) {
    // Taken anew each round, as resize may move the buffer; done counts the bytes already
    // produced.
    char* to = out.data() + done;
    std::size_t out_left = out.size() - done;
    const std::size_t r = iconv(converter.get(), &in, &in_left, &to, &out_left);
    done = out.size() - out_left;
    if (r != static_cast<std::size_t>(-1)) continue;
    if (errno == E2BIG) {
      // iconv has moved in and in_left past what it converted, so the next round resumes there.
      // For 10 input bytes the size goes from 36 to 72.
      out.resize(out.size() * 2);
      continue;
    }
    // EILSEQ (no text of this encoding) or EINVAL (a sequence cut at the end).
    failure = DecodeFailure{false, static_cast<std::size_t>(in - bytes.data())};
    return std::nullopt;
  }
  // Cuts off the unused tail. Empty input skips the loop and gives an empty string, not nullopt.
  out.resize(done);
  return out;
}

}  // namespace kestrin
