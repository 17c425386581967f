/*
 * Turns bytes into base64 text, and the image references of a style sheet into data: URLs holding
 * that text. with_inline_images walks the sheet once from left to right, copies what lies between
 * references and hands each known image to data_uri, which calls base64. Nothing is kept between
 * calls.
 */
#include "map/data_uri.h"

namespace kestrin::map {

std::string base64(std::string_view bytes) {
  static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    // Three bytes make 24 bits, cut into four 6-bit indexes: "Man" is 0x4D616E, giving 19, 22, 5,
    // 46 and so "TWFu". Without the unsigned casts a byte from 0x80 up could turn negative and
    // spoil its neighbours' bits.
    const unsigned v = (static_cast<unsigned char>(bytes[i]) << 16) | (static_cast<unsigned char>(bytes[i + 1]) << 8) |
                       static_cast<unsigned char>(bytes[i + 2]);
    out.push_back(kAlphabet[(v >> 18) & 63]);
    out.push_back(kAlphabet[(v >> 12) & 63]);
    out.push_back(kAlphabet[(v >> 6) & 63]);
    out.push_back(kAlphabet[v & 63]);
  }
  const std::size_t rest = bytes.size() - i;
  if (rest != 0) {
    unsigned v = static_cast<unsigned char>(bytes[i]) << 16;
    if (rest == 2) v |= static_cast<unsigned char>(bytes[i + 1]) << 8;
    out.push_back(kAlphabet[(v >> 18) & 63]);
    out.push_back(kAlphabet[(v >> 12) & 63]);
    out.push_back(rest == 2 ? kAlphabet[(v >> 6) & 63] : '=');
    out.push_back('=');
  }
  return out;
}

std::string data_uri(std::string_view mime, std::string_view bytes) {
  return "data:" + std::string(mime) + ";base64," + base64(bytes);
}

std::string with_inline_images(std::string_view css,
                               const std::vector<std::pair<std::string_view, std::string_view>>& images) {
  static constexpr std::string_view kOpen = "url(images/";
  std::string out;
  out.reserve(css.size());
  std::size_t at = 0;
  for (;;) {
    const std::size_t found = css.find(kOpen, at);
    const std::size_t close = found == std::string_view::npos ? found : css.find(')', found);
    if (close == std::string_view::npos) break;
    const std::string_view name = css.substr(found + kOpen.size(), close - found - kOpen.size());
    out.append(css.substr(at, found - at));
    const std::string_view* bytes = nullptr;
    // A name found nowhere leaves the reference as it stands; of two entries with the same name
    // the later wins.
    for (const auto& image : images)
      if (image.first == name) bytes = &image.second;
    if (bytes != nullptr) {
      out += "url(\"" + data_uri("image/png", *bytes) + "\")";
    } else {
      out.append(css.substr(found, close + 1 - found));
    }
    at = close + 1;
  }
  out.append(css.substr(at));
  return out;
}

}  // namespace kestrin::map
