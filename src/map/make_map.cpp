/*
 * Makes map.html for one folder in a single pass: the layers are read, each is checked for showing
 * nothing, the page is built in memory and then put in place of the old one. The layers travel
 * through MapPage and end in the result, so the caller can report their problems even when writing
 * failed.
 */
#include "map/make_map.h"

#include <optional>

#include "map/degenerate.h"
#include "map/layer_folder.h"
#include "map/page.h"
#include "map/run_date.h"
#include "text/file_replacement.h"

namespace kestrin::map {

namespace {

constexpr const char* kRoutine = "KESTRIN-MAP";

// The path is made absolute first: "." inside /data/run7 gives "run7". The root has no last part,
// so its whole path is used.
std::string folder_name(const std::filesystem::path& dir) {
  std::error_code ec;
  std::filesystem::path full = std::filesystem::weakly_canonical(std::filesystem::absolute(dir, ec), ec);
  if (ec) full = dir;
  std::string name = full.filename().string();
  return name.empty() ? full.string() : name;
}

}  // namespace

MapResult make_map(const std::filesystem::path& dir, const PageAssets& assets, ErrorReport& errors) {
  MapResult result;
  result.page = dir / "map.html";
  LayerFolder read = read_layer_folder(dir, errors, "MAP", kRoutine);
  result.unreadable = read.unreadable;
  MapPage page;
  page.layers = std::move(read.layers);
  if (page.layers.empty()) return result;

  for (const LayerFile& layer : page.layers)
    if (std::optional<std::string> reason = degenerate_reason(layer)) result.degenerate.push_back(*reason);
  page.banners = result.degenerate;
  page.folder = folder_name(dir);
  page.date = date_text(read.latest);
  const std::string html = page_html(page, assets);
  // Moved only now, since page_html reads the layers from the page.
  result.layers = std::move(page.layers);
  result.written = replace_file(result.page, html, errors, "MAP", kRoutine);
  return result;
}

}  // namespace kestrin::map
