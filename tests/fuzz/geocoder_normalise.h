// Fuzz check: any bytes as geo.txt through the line-end normalisation.
//
// Properties:
// - The whole-buffer result equals a literal two-pass reading of the rule:
//   every LF becomes CR LF, then over that every pair CR CR becomes one CR
//   from the left, then the blanks at the very end go.
// - The stream (GeocoderNormaliser fed in pieces whose sizes the input
//   chooses, one byte at a time among them) gives the same bytes, and so
//   does the file copy with a buffer of 1, 3 and 100 bytes.
// - Every LF of the output follows a CR; the output holds as many LFs as the
//   input; the other bytes but CR and blank come through in order.
#pragma once

#include <algorithm>
#include <filesystem>
#include <string>
#include <string_view>

#include "fuzz/harness.h"
#include "text/geocoder.h"

namespace kestrin::fuzz {

namespace geocoder_detail {

inline std::string two_pass(std::string_view in) {
  std::string lf;
  for (char c : in) {
    if (c == '\n') lf += '\r';
    lf += c;
  }
  std::string cr;
  for (std::size_t i = 0; i < lf.size(); ++i) {
    cr += lf[i];
    if (lf[i] == '\r' && i + 1 < lf.size() && lf[i + 1] == '\r') ++i;
  }
  while (!cr.empty() && cr.back() == ' ') cr.pop_back();
  return cr;
}

inline std::string without(std::string_view s, std::string_view drop) {
  std::string out;
  for (char c : s)
    if (drop.find(c) == std::string_view::npos) out += c;
  return out;
}

}  // namespace geocoder_detail

inline std::string check_geocoder_normalise(const std::filesystem::path& dir, std::string_view bytes) {
  namespace d = geocoder_detail;
  const std::string whole = normalise_geocoder_bytes(bytes);
  if (whole != d::two_pass(bytes)) return "the normalisation differs from the two-pass rule";

  // Pieces: each input byte, read as a number, is the size of the next piece.
  GeocoderNormaliser stream;
  std::string streamed;
  std::string_view rest = bytes;
  for (std::size_t i = 0; !rest.empty(); ++i) {
    std::size_t size = 1 + static_cast<unsigned char>(bytes[i % bytes.size()]) % 16;
    if (size > rest.size()) size = rest.size();
    stream.feed(rest.substr(0, size), streamed);
    rest.remove_prefix(size);
  }
  stream.finish(streamed);
  if (streamed != whole) return "the stream in pieces differs from the whole-buffer result";

  GeocoderNormaliser bytewise;
  std::string one_by_one;
  for (char c : bytes) bytewise.feed(std::string_view(&c, 1), one_by_one);
  bytewise.finish(one_by_one);
  if (one_by_one != whole) return "the stream byte by byte differs from the whole-buffer result";

  put_file(dir / "geo.txt", bytes);
  for (std::size_t buffer : {1, 3, 100}) {
    normalise_geocoder_file(dir / "geo.txt", dir / "geo2.txt", buffer);
    if (get_file(dir / "geo2.txt") != whole)
      return "the file copy with a buffer of " + std::to_string(buffer) + " differs";
  }
  if (get_file(dir / "geo.txt") != bytes) return "the copy changed geo.txt";

  for (std::size_t i = 0; i < whole.size(); ++i)
    if (whole[i] == '\n' && (i == 0 || whole[i - 1] != '\r')) return "an LF of the output follows no CR";
  if (std::count(whole.begin(), whole.end(), '\n') != std::count(bytes.begin(), bytes.end(), '\n'))
    return "the output holds another number of LFs";
  if (d::without(whole, "\r ") != d::without(bytes, "\r ")) return "bytes other than CR and blank changed";
  if (!whole.empty() && whole.back() == ' ') return "the output ends in a blank";
  return "";
}

}  // namespace kestrin::fuzz
