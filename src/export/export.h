// kestrin-export's work in a run's folder: one format's files, written
// beside the run's own by replacement (NAME.new, renamed when whole), the
// inputs never changed.
//
//   geojson    patents.geojson, ipatents.geojson, ztest.geojson,
//              iztest.geojson from whichever layer files are there
//              (geojson.h)
//   gexf       network.gexf             the town network of words.dbf,
//   graphml    network.graphml          geo.dbf and coocc.dbf
//   pajek      network.net              (town_network.h, graph_files.h)
//   vosviewer  vosviewer-map.txt and vosviewer-network.txt
//
// Each format ends in one of three ways:
//   Done     every file written from every line of its inputs;
//   Partial  inputs missing or unreadable (no layer file; no coocc.dbf, or
//            another table of the network), or lines of a layer file left
//            out: files written for the rest, or none, and the problems
//            told;
//   Failed   a file could not be written (told through the error report as
//            "Error EXPORT/1002  Create error: network.gexf" and the like);
//            any old file of that name keeps its bytes.
// `written` holds a line per file written ("network.gexf: 5 towns, 5
// links"), `problems` what was wrong ("no coocc.dbf in runs/a: the link
// matrix comes from ...", "patents.txt:7: ...; line skipped").
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "text/text_encoding.h"

namespace kestrin::exports {

enum class Format { GeoJson, Gexf, GraphMl, Pajek, VosViewer };
enum class Outcome { Done, Partial, Failed };

// "geojson", "gexf", "graphml", "pajek", "vosviewer", in this order.
const std::vector<std::pair<std::string, Format>>& format_names();
std::optional<Format> format_named(std::string_view name);

struct Exported {
  Outcome outcome = Outcome::Done;
  std::vector<std::string> written;
  std::vector<std::string> problems;
};

// The inputs read once for several formats.
class Exporter {
 public:
  Exporter(std::filesystem::path dir, const Encoding& encoding, ErrorReport& errors);
  ~Exporter();
  Exporter(const Exporter&) = delete;
  Exporter& operator=(const Exporter&) = delete;

  Exported run(Format format);

 private:
  struct Inputs;
  Exported geojson();
  Exported network_files(Format format);

  std::filesystem::path dir_;
  const Encoding& encoding_;
  ErrorReport& errors_;
  std::unique_ptr<Inputs> inputs_;
};

}  // namespace kestrin::exports
