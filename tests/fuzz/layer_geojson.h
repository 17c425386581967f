// Fuzz check: any bytes as a layer file through its GeoJSON export.
//
// Properties, for the z-test layer's name (the richest properties) and both
// built-in fallbacks:
// - layer_geojson throws nothing and gives valid UTF-8;
// - the text parses as JSON: a FeatureCollection with one feature per town
//   and track the reader kept, the towns' Points first, then the tracks'
//   LineStrings with as many positions as the track has points;
// - every position is two numbers, the longitude first, equal to the
//   values of the file's texts.
#pragma once

#include <charconv>
#include <exception>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "export/geojson.h"
#include "map/layer_file.h"
#include "text/text_encoding.h"

namespace kestrin::fuzz {

namespace geojson_detail {

inline double value_of(const std::string& text) {
  double v = 0;
  std::from_chars(text.data(), text.data() + text.size(), v);
  return v;
}

// "" when the position is [longitude, latitude] of these texts.
inline std::string position_problem(const nlohmann::json& p, const std::string& latitude,
                                    const std::string& longitude) {
  if (!p.is_array() || p.size() != 2 || !p[0].is_number() || !p[1].is_number())
    return "a position is not two numbers";
  if (p[0].get<double>() != value_of(longitude) || p[1].get<double>() != value_of(latitude))
    return "a position is not [" + longitude + ", " + latitude + "]";
  return "";
}

}  // namespace geojson_detail

inline std::string check_layer_geojson(const std::filesystem::path&, std::string_view bytes) {
  using geojson_detail::position_problem;
  const map::LayerFile layer = map::read_layer("ztest.txt", bytes);
  for (const Encoding* encoding : {&Encoding::windows_1252(), &Encoding::latin_1()}) {
    std::string text;
    nlohmann::json doc;
    try {
      text = exports::layer_geojson(layer, *encoding);
    } catch (const std::exception& e) {
      return std::string("layer_geojson threw: ") + e.what();
    }
    if (!is_valid_utf8(text)) return "the GeoJSON is not UTF-8";
    try {
      doc = nlohmann::json::parse(text);
    } catch (const std::exception& e) {
      return std::string("the GeoJSON does not parse: ") + e.what();
    }
    if (doc.value("type", "") != "FeatureCollection" || !doc["features"].is_array())
      return "not a FeatureCollection";
    const nlohmann::json& features = doc["features"];
    if (features.size() != layer.waypoints.size() + layer.tracks.size())
      return "not one feature per town and track";
    for (std::size_t i = 0; i < features.size(); ++i) {
      const nlohmann::json& g = features[i]["geometry"];
      if (i < layer.waypoints.size()) {
        const map::Waypoint& w = layer.waypoints[i];
        if (g.value("type", "") != "Point") return "a town is not a Point";
        if (std::string p = position_problem(g["coordinates"], w.latitude, w.longitude); !p.empty()) return p;
        continue;
      }
      const map::Track& t = layer.tracks[i - layer.waypoints.size()];
      if (g.value("type", "") != "LineString" || g["coordinates"].size() != t.points.size())
        return "a track is not a LineString of its points";
      for (std::size_t k = 0; k < t.points.size(); ++k)
        if (std::string p =
                position_problem(g["coordinates"][k], t.points[k].latitude, t.points[k].longitude);
            !p.empty())
          return p;
    }
  }
  return "";
}

}  // namespace kestrin::fuzz
