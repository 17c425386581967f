// kestrin-map's work in a folder: read whichever of the four layer files are
// there and write map.html beside them.
//
// A layer file that is absent is left out without a word; one that cannot
// be read goes to the error report ("Error MAP/1001  Open error: NAME", with
// the OS code; a pipe or device in its place is none, DOS Error 22, found
// without waiting) and is left out when the report answers "Default". A
// file is read as far as it reached when opened. The page's
// date is the latest modification time of the files read. The page is
// written by replacement (map.html.new, renamed when complete); a failure
// goes to the error report ("Error MAP/1002  Create error: map.html" or
// "Error MAP/1003  Write error: map.html") and leaves any old map.html as it
// was. Without any layer file, nothing is written. A layer that shows
// nothing gets a banner in the page and its reason in `degenerate`.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "base/error.h"
#include "map/assets.h"
#include "map/layer_file.h"

namespace kestrin::map {

struct MapResult {
  std::vector<LayerFile> layers;  // the files read, in page order
  std::vector<std::string> degenerate;  // why a layer shows nothing, one per such layer (map/degenerate.h)
  std::size_t unreadable = 0;     // layer files there that could not be read
  std::filesystem::path page;     // map.html
  bool written = false;
};

MapResult make_map(const std::filesystem::path& dir, const PageAssets& assets, ErrorReport& errors);

}  // namespace kestrin::map
