// Writing geo.txt whole or not at all: the bytes go into a new file beside
// it ("geo.txt.new"), which becomes geo.txt only when every byte is written
// and the file is closed. Without `replace`, an existing geo.txt (or
// anything under its name, a link included) is kept and the new file
// removed: the switch is made with link(), which fails rather than replace
// (on a file system without hard links, a rename after a last look).
// With `replace` a rename puts the new file in its place (a link there is
// replaced, not written through).
#pragma once

#include <filesystem>
#include <string_view>

namespace kestrin::geocode {

// 0, EEXIST when geo.txt is there and not to be replaced, or the OS code
// of the failure; geo.txt is unchanged unless 0 is returned.
int write_geo_file(const std::filesystem::path& target, std::string_view bytes, bool replace);

}  // namespace kestrin::geocode
