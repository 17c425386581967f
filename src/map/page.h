// The map page: one self-contained HTML file with Leaflet, the country
// outlines, the layers' objects and the page's script all inside it, so it
// opens in a browser without any network.
//
// page_data: the JSON object the page script reads (element
//   #kestrin-data), in plain ASCII (every text through json_string):
//   {"folder": F, "date": D,
//    "layers": [{"file", "title", "legend": [[colour, label]...], "notes",
//                "points": [[lat, lon, name, desc, color, n]...],
//                "network": index into "networks" or -1}...],
//    "networks": [[[[lat, lon, lat, lon...], name, desc, width]...]...],
//    "problems": [message...], "problemCount": N}
//   Numbers are written as the layer files hold them; an empty n or width is
//   null. A file without a header gives no layer (its problem is listed).
//   Layers with the same tracks (the network appended to all four
//   files) share one entry of "networks". At most 200 problem messages are
//   listed; problemCount counts them all.
// page_html: the whole page: title and heading with the folder name and
//   date (HTML-escaped), the banners (HTML-escaped, #kestrin-banners, only
//   when there are any), Leaflet's style sheet with its images as data: URLs,
//   the page's style sheet, #map, the hidden #kestrin-stats that the script
//   fills in when the map has drawn, the data and the country outlines as
//   JSON script elements, then Leaflet, the TopoJSON reader and the page
//   script. A Content-Security-Policy allows no fetch, no frame and no
//   image but data: URLs and the online tiles that the user may switch on.
#pragma once

#include <string>
#include <vector>

#include "map/assets.h"
#include "map/layer_file.h"

namespace kestrin::map {

struct MapPage {
  std::string folder;  // the run's folder name, as the title shows it
  std::string date;    // the run's date text
  std::vector<LayerFile> layers;
  std::vector<std::string> banners;  // shown at the top of the page (degenerate layers)
};

std::string page_data(const MapPage& page);
std::string page_html(const MapPage& page, const PageAssets& assets);

}  // namespace kestrin::map
