/*
 * Builds the whole map page as one string, without touching the disk. page_html lays down the
 * document in order and calls page_data for the JSON that the page script reads; the append
 * helpers add arrays to the string they are given. Texts are escaped for the place they land in,
 * by json_string or html_text, while coordinates, n and width go in bare because the layer reader
 * keeps them in JSON form.
 */
#include "map/page.h"

#include "base/numeric.h"
#include "map/data_uri.h"
#include "map/escape.h"
#include "map/legend.h"

namespace kestrin::map {

namespace {

// Limits the listed messages, not the count: 250 problems give 200 messages and a problemCount of
// 250.
constexpr std::size_t kListedProblems = 200;

const char kOnlineTiles[] = "https://tile.openstreetmap.org";

// An empty text written bare would leave a hole between two commas and make the JSON invalid.
std::string number_or_null(const std::string& text) { return text.empty() ? "null" : text; }

std::string count_text(std::size_t n) { return ltrim(str(whole(static_cast<std::int64_t>(n)))); }

// The page script gets the values by position, so their order here is part of the format; a
// waypoint without n ends in null to keep its six places.
void append_points(std::string& out, const std::vector<Waypoint>& points) {
  out += "[";
  for (std::size_t i = 0; i < points.size(); ++i) {
    const Waypoint& w = points[i];
    if (i != 0) out += ",\n";
    out += "[" + w.latitude + "," + w.longitude + "," + json_string(w.name) + "," + json_string(w.desc) + "," +
           json_string(w.color) + "," + number_or_null(w.n) + "]";
  }
  out += "]";
}

// Coordinates are flattened into one list per track: the points (1,2) and (3,4) become [1,2,3,4],
// followed by name, desc and width.
void append_tracks(std::string& out, const std::vector<Track>& tracks) {
  out += "[";
  for (std::size_t i = 0; i < tracks.size(); ++i) {
    const Track& t = tracks[i];
    if (i != 0) out += ",\n";
    out += "[[";
    for (std::size_t k = 0; k < t.points.size(); ++k) {
      if (k != 0) out += ",";
      out += t.points[k].latitude + "," + t.points[k].longitude;
    }
    out += "]," + json_string(t.name) + "," + json_string(t.desc) + "," + number_or_null(t.width) + "]";
  }
  out += "]";
}

void append_strings(std::string& out, const std::vector<std::string>& texts) {
  out += "[";
  for (std::size_t i = 0; i < texts.size(); ++i) {
    if (i != 0) out += ",";
    out += json_string(texts[i]);
  }
  out += "]";
}

}  // namespace

std::string page_data(const MapPage& page) {
  // Points into page.layers instead of copying the tracks; the page is const and outlives these
  // pointers.
  std::vector<const std::vector<Track>*> networks;
  std::string out = "{\"folder\":" + json_string(page.folder) + ",\"date\":" + json_string(page.date) +
                    ",\n\"layers\":[";
  std::vector<std::string> problems;
  std::size_t problem_count = 0;
  bool first = true;
  for (const LayerFile& layer : page.layers) {
    // Problems are gathered before the header test, so a file that gives no layer still has its
    // message listed.
    for (const Problem& p : layer.problems) {
      if (problems.size() < kListedProblems) problems.push_back(p.message());
      ++problem_count;
    }
    if (!layer.has_header) continue;
    std::string network = "-1";
    if (!layer.tracks.empty()) {
      // Looks for an earlier layer with equal tracks, line numbers aside. Layers with tracks A, A,
      // none and B get the networks 0, 0, -1 and 1, and A is written once.
      std::size_t k = 0;
      while (k < networks.size() && *networks[k] != layer.tracks) ++k;
      if (k == networks.size()) networks.push_back(&layer.tracks);
      network = count_text(k);
    }
    const Legend legend = legend_of(layer.file).value_or(Legend{layer.file, {}, {}});
    // A flag and not the layer's index decides on the comma, because the first layer may have been
    // skipped for want of a header.
    if (!first) out += ",\n";
    first = false;
    out += "{\"file\":" + json_string(layer.file) + ",\"title\":" + json_string(legend.title) + ",\"legend\":[";
    for (std::size_t k = 0; k < legend.entries.size(); ++k) {
      if (k != 0) out += ",";
      out += "[" + json_string(legend.entries[k].colour) + "," + json_string(legend.entries[k].label) + "]";
    }
    out += "],\"notes\":";
    append_strings(out, legend.notes);
    out += ",\n\"points\":";
    append_points(out, layer.waypoints);
    out += ",\n\"network\":" + network + "}";
  }
  out += "],\n\"networks\":[";
  for (std::size_t k = 0; k < networks.size(); ++k) {
    if (k != 0) out += ",\n";
    append_tracks(out, *networks[k]);
  }
  out += "],\n\"problems\":";
  append_strings(out, problems);
  out += ",\"problemCount\":" + count_text(problem_count) + "}";
  return out;
}

std::string page_html(const MapPage& page, const PageAssets& assets) {
  const std::string title = "kestrin map: " + html_text(page.folder);
  std::string out;
  out += "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n";
  out += "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n";
  // A policy in a meta element governs only what follows it, so it stands before the styles and
  // scripts. These are all inline and would be blocked without 'unsafe-inline'.
  out += "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; script-src 'unsafe-inline'; "
         "style-src 'unsafe-inline'; img-src data: ";
  out += kOnlineTiles;
  out += "; base-uri 'none'; form-action 'none'\">\n";
  out += "<title>" + title + "</title>\n";
  // The images must be put into the style sheet as data: URLs, since the policy admits no image
  // files beside the page.
  out += "<style>\n" + inline_script(with_inline_images(assets.leaflet_css, assets.leaflet_images)) + "\n</style>\n";
  out += "<style>\n" + inline_script(assets.page_css) + "\n</style>\n";
  out += "</head>\n<body>\n";
  out += "<header id=\"kestrin-title\"><h1>" + html_text(page.folder) + "</h1><p>kestrin run of " +
         html_text(page.date) + "</p></header>\n";
  if (!page.banners.empty()) {
    out += "<div id=\"kestrin-banners\" role=\"alert\">";
    for (const std::string& banner : page.banners) out += "<p>" + html_text(banner) + "</p>";
    out += "</div>\n";
  }
  out += "<div id=\"map\"></div>\n";
  out += "<noscript><p>The map needs JavaScript.</p></noscript>\n";
  out += "<pre id=\"kestrin-stats\" hidden></pre>\n";
  // Inline scripts run as the parser reaches them, so #map and both JSON elements must come before
  // the scripts.
  out += "<script type=\"application/json\" id=\"kestrin-data\">" + page_data(page) + "</script>\n";
  out += "<script type=\"application/json\" id=\"kestrin-countries\">" + inline_script(assets.countries_json) +
         "</script>\n";
  out += "<script>\n" + inline_script(assets.leaflet_js) + "\n</script>\n";
  out += "<script>\n" + inline_script(assets.topojson_js) + "\n</script>\n";
  // Last, so that Leaflet and the TopoJSON reader are already loaded when the page script runs.
  out += "<script>\n" + inline_script(assets.page_js) + "\n</script>\n";
  out += "</body>\n</html>\n";
  return out;
}

}  // namespace kestrin::map
