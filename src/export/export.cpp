/*
 * Turns one requested format into files in the run's folder and sums up how it went. run sends
 * GeoJson to the layer files and the other formats to the town network. Both paths read their
 * input on first use and keep it in inputs_, so one Exporter can serve several formats from one
 * reading. File contents are built whole in memory, then handed to replace_file, and each success
 * adds a line to written.
 */
#include "export/export.h"

#include <memory>

#include "export/geojson.h"
#include "export/graph_files.h"
#include "export/number_text.h"
#include "export/town_network.h"
#include "map/layer_folder.h"
#include "text/file_replacement.h"

namespace kestrin::exports {

namespace {

constexpr const char* kRoutine = "KESTRIN-EXPORT";
constexpr const char* kSubsystem = "EXPORT";

// "1 town", "245 towns".
std::string count(std::size_t n, const char* thing) {
  return whole_text(n) + " " + thing + (n == 1 ? "" : "s");
}

// The layer file's name with another extension: patents.txt -> patents.geojson.
std::string renamed(const std::string& file, const char* extension) {
  // Without a dot rfind gives npos, and the whole name is kept before the extension.
  return file.substr(0, file.rfind('.')) + extension;
}

}  // namespace

const std::vector<std::pair<std::string, Format>>& format_names() {
  static const std::vector<std::pair<std::string, Format>> names{{"geojson", Format::GeoJson},
                                                                 {"gexf", Format::Gexf},
                                                                 {"graphml", Format::GraphMl},
                                                                 {"pajek", Format::Pajek},
                                                                 {"vosviewer", Format::VosViewer}};
  return names;
}

std::optional<Format> format_named(std::string_view name) {
  for (const auto& [n, f] : format_names())
    if (n == name) return f;
  return std::nullopt;
}

// Each member is empty until a format first needs it. A network that could not be read is kept as
// well, so a later format reports the same problem without a second reading.
struct Exporter::Inputs {
  std::optional<map::LayerFolder> layers;
  std::optional<NetworkRead> network;
};

Exporter::Exporter(std::filesystem::path dir, const Encoding& encoding, ErrorReport& errors)
    : dir_(std::move(dir)), encoding_(encoding), errors_(errors), inputs_(std::make_unique<Inputs>()) {}

// Defined here, where Inputs is complete, as unique_ptr needs the full type to delete it.
Exporter::~Exporter() = default;

Exported Exporter::run(Format format) {
  return format == Format::GeoJson ? geojson() : network_files(format);
}

Exported Exporter::geojson() {
  if (!inputs_->layers) inputs_->layers = map::read_layer_folder(dir_, errors_, kSubsystem, kRoutine);
  const map::LayerFolder& folder = *inputs_->layers;
  Exported e;
  if (folder.unreadable != 0) e.outcome = Outcome::Partial;
  // Only when nothing was found and nothing failed to read is the folder called empty; unreadable
  // files give Partial without this message.
  if (folder.layers.empty() && folder.unreadable == 0) {
    e.outcome = Outcome::Partial;
    e.problems.push_back("no layer file (patents.txt, ipatents.txt, ztest.txt, iztest.txt) in " +
                         dir_.string() + ": run kestrin there first");
    return e;
  }
  // The features of each distinct list of tracks, made once.
  std::vector<std::pair<const std::vector<map::Track>*, std::string>> tracks;
  for (const map::LayerFile& layer : folder.layers) {
    for (const map::Problem& p : layer.problems) e.problems.push_back(p.message());
    if (!layer.problems.empty()) e.outcome = Outcome::Partial;
    if (!layer.has_header) continue;  // no objects: nothing to write
    const std::string* features = nullptr;
    // Lists are compared by content, so layers carrying equal tracks share one text. The list
    // pointers stay good because the folder lives in inputs_ and is not changed here.
    for (const auto& [list, text] : tracks)
      if (*list == layer.tracks) features = &text;
    if (features == nullptr) {
      tracks.emplace_back(&layer.tracks, track_features(layer.tracks, encoding_));
      // Points into the vector and is good only until the next emplace_back, so it is looked up
      // afresh for each layer.
      features = &tracks.back().second;
    }
    const std::string name = renamed(layer.file, ".geojson");
    if (!replace_file(dir_ / name, layer_geojson(layer, encoding_, *features), errors_, kSubsystem,
                      kRoutine)) {
      e.outcome = Outcome::Failed;
      // The layers after this one are still tried.
      continue;
    }
    e.written.push_back(name + ": " + count(layer.waypoints.size(), "town") + ", " +
                        count(layer.tracks.size(), "line"));
  }
  return e;
}

Exported Exporter::network_files(Format format) {
  if (!inputs_->network) inputs_->network = read_town_network(dir_, encoding_, errors_);
  Exported e;
  if (!inputs_->network->network) {
    e.outcome = Outcome::Partial;
    e.problems.push_back(inputs_->network->problem);
    return e;
  }
  const TownNetwork& net = *inputs_->network->network;
  std::vector<std::pair<std::string, std::string>> files;
  switch (format) {
    case Format::Gexf:
      files = {{"network.gexf", gexf_file(net)}};
      break;
    case Format::GraphMl:
      files = {{"network.graphml", graphml_file(net)}};
      break;
    case Format::Pajek:
      files = {{"network.net", pajek_file(net)}};
      break;
    case Format::VosViewer:
      files = {{"vosviewer-map.txt", vosviewer_map(net)}, {"vosviewer-network.txt", vosviewer_network(net)}};
      break;
    // run never sends GeoJson here; the case only completes the switch.
    case Format::GeoJson:
      break;
  }
  const std::string counts = count(net.towns.size(), "town") + ", " + count(net.links.size(), "link");
  for (const auto& [name, bytes] : files) {
    if (!replace_file(dir_ / name, bytes, errors_, kSubsystem, kRoutine)) {
      e.outcome = Outcome::Failed;
      // Stops at the first failure; for VOSviewer the map may then be written, and listed, without
      // its network file.
      return e;
    }
    e.written.push_back(name + ": " + counts);
  }
  return e;
}

}  // namespace kestrin::exports
