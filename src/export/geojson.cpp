/*
 * Builds the GeoJSON text of a layer by hand around features that nlohmann::json dumps one at a
 * time, so each feature sits on its own line. Points are made per layer, since their class depends
 * on that layer's legend; track features need no legend, so their text can be made once and passed
 * in for several layers. ordered_json keeps members in the order they are set.
 */
#include "export/geojson.h"

#include <charconv>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>

#include "export/description.h"
#include "map/legend.h"

namespace kestrin::exports {

namespace {

using Json = nlohmann::ordered_json;

// A number text (map/field_text.h) as a JSON number: whole when it has no
// point and fits 64 bits.
Json number(const std::string& text) {
  const char* end = text.data() + text.size();
  if (text.find('.') == std::string::npos) {
    std::int64_t whole = 0;
    const auto r = std::from_chars(text.data(), end, whole);
    // Whole only if the digits were used up: "12" is an integer, while "1e+25" stops at the e and
    // a number beyond 64 bits is out of range, so both are read again as double.
    if (r.ec == std::errc() && r.ptr == end) return whole;
  }
  double value = 0;
  std::from_chars(text.data(), end, value);
  return value;
}

// A default-made Json is null, so a missing number still appears as a member.
Json number_or_null(const std::optional<std::string>& text) {
  return text ? number(*text) : Json();
}
Json number_or_null(const std::string& text) {
  return text.empty() ? Json() : number(text);
}

Json position(const std::string& latitude, const std::string& longitude) {
  // The arguments come latitude first, the output longitude first.
  return Json::array({number(longitude), number(latitude)});
}

// Ignores case for ASCII letters only, whatever the locale: "#FF0000" equals "#ff0000".
bool same_colour(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

Json feature(Json geometry, Json properties) {
  Json f;
  f["type"] = "Feature";
  f["geometry"] = std::move(geometry);
  f["properties"] = std::move(properties);
  return f;
}

Json point(const map::Waypoint& w, const std::optional<map::Legend>& legend, const Encoding& encoding) {
  Json geometry;
  geometry["type"] = "Point";
  geometry["coordinates"] = position(w.latitude, w.longitude);
  Json p;
  p["name"] = to_utf8(w.name, encoding);
  p["desc"] = to_utf8(w.desc, encoding);
  p["color"] = w.color.empty() ? Json() : Json(w.color);
  // Stays null without a legend, a colour or a matching entry; with several matches the last one
  // wins.
  Json label;
  if (legend && !w.color.empty())
    for (const map::LegendEntry& e : legend->entries)
      if (same_colour(e.colour, w.color)) label = e.label;
  p["class"] = std::move(label);
  p["size"] = number_or_null(w.n);
  const WaypointCounts counts = waypoint_counts(w.desc);
  p["patents"] = number_or_null(counts.patents);
  // stars is set only when the whole (obs/exp) pattern was found, so other descriptions leave
  // these three members out instead of holding nulls. Zero stars still counts as found.
  if (counts.stars) {
    p["observed"] = number_or_null(counts.observed);
    p["expected"] = number_or_null(counts.expected);
    p["significance"] = *counts.stars;
  }
  return feature(std::move(geometry), std::move(p));
}

Json line(const map::Track& t, const Encoding& encoding) {
  Json coordinates = Json::array();
  for (const map::TrackPoint& q : t.points) coordinates.push_back(position(q.latitude, q.longitude));
  Json geometry;
  geometry["type"] = "LineString";
  geometry["coordinates"] = std::move(coordinates);
  const std::string name = to_utf8(t.name, encoding);
  Json p;
  p["name"] = name;
  p["desc"] = to_utf8(t.desc, encoding);
  p["width"] = number_or_null(t.width);
  p["weight"] = number_or_null(track_weight(t.desc));
  // Cut on the converted name, at the first "---": "A---B---C" gives from "A" and to "B---C".
  const std::size_t cut = name.find("---");
  p["from"] = cut == std::string::npos ? Json() : Json(name.substr(0, cut));
  p["to"] = cut == std::string::npos ? Json() : Json(name.substr(cut + 3));
  return feature(std::move(geometry), std::move(p));
}

}  // namespace

std::string track_features(const std::vector<map::Track>& tracks, const Encoding& encoding) {
  std::string out;
  for (const map::Track& t : tracks) {
    if (!out.empty()) out += ",\n";
    out += line(t, encoding).dump();
  }
  return out;
}

std::string layer_geojson(const map::LayerFile& layer, const Encoding& encoding, const std::string& tracks) {
  const std::optional<map::Legend> legend = map::legend_of(layer.file);
  std::string out = "{\"type\":\"FeatureCollection\",\"features\":[\n";
  std::string points;
  for (std::size_t i = 0; i < layer.waypoints.size(); ++i) {
    if (i != 0) points += ",\n";
    points += point(layer.waypoints[i], legend, encoding).dump();
  }
  out.reserve(out.size() + points.size() + tracks.size() + 8);
  out += points;
  // A comma joins the two blocks only when both have features, since a stray one would break the
  // JSON.
  if (!points.empty() && !tracks.empty()) out += ",\n";
  out += tracks;
  out += layer.waypoints.empty() && tracks.empty() ? "]}\n" : "\n]}\n";
  return out;
}

std::string layer_geojson(const map::LayerFile& layer, const Encoding& encoding) {
  return layer_geojson(layer, encoding, track_features(layer.tracks, encoding));
}

}  // namespace kestrin::exports
