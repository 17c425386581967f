// The browser files that go into every map page, built into kestrin-map so
// that it needs no files at run time: Leaflet (JS, CSS and the images its
// CSS names), the TopoJSON reader, the Natural Earth country outlines of
// world-atlas, and the page's own script and style sheet (map/page.js,
// map/page.css). bundled_assets() is generated at build time from the
// installed npm packages and map/.
#pragma once

#include <string_view>
#include <utility>
#include <vector>

namespace kestrin::map {

struct PageAssets {
  std::string_view leaflet_js;
  std::string_view leaflet_css;
  std::string_view topojson_js;
  std::string_view countries_json;  // TopoJSON, object "countries"
  std::string_view page_js;
  std::string_view page_css;
  // Files named by leaflet_css as url(images/NAME): NAME and bytes.
  std::vector<std::pair<std::string_view, std::string_view>> leaflet_images;
};

const PageAssets& bundled_assets();

}  // namespace kestrin::map
