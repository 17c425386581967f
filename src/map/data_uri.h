// data: URLs, so that the images Leaflet's style sheet names travel inside
// the page instead of being fetched.
//
// base64: RFC 4648 with padding, no line breaks.
// data_uri: "data:" MIME ";base64," and the bytes in base64.
// with_inline_images: the style sheet with every url(images/NAME) of a NAME
//   in `images` replaced by url("data:image/png;base64,..."); other URLs
//   stay as they are.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kestrin::map {

std::string base64(std::string_view bytes);
std::string data_uri(std::string_view mime, std::string_view bytes);
std::string with_inline_images(std::string_view css,
                               const std::vector<std::pair<std::string_view, std::string_view>>& images);

}  // namespace kestrin::map
