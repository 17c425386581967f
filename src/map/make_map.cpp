#include "map/make_map.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <optional>

#include "map/degenerate.h"
#include "map/legend.h"
#include "map/page.h"
#include "map/run_date.h"
#include "text/file_replacement.h"

namespace kestrin::map {

namespace {

constexpr const char* kRoutine = "KESTRIN-MAP";

// The bytes of a file, or the OS code of the failure.
std::optional<std::string> read_bytes(const std::filesystem::path& path, int& os_code) {
  std::FILE* in = std::fopen(path.c_str(), "rb");
  if (in == nullptr) {
    os_code = errno;
    return std::nullopt;
  }
  std::string bytes;
  char chunk[1 << 16];
  std::size_t n = 0;
  while ((n = std::fread(chunk, 1, sizeof chunk, in)) > 0) bytes.append(chunk, n);
  const bool failed = std::ferror(in) != 0;
  os_code = failed ? (errno != 0 ? errno : EIO) : 0;
  std::fclose(in);
  if (failed) return std::nullopt;
  return bytes;
}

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
  MapPage page;
  std::time_t latest = 0;
  for (const std::string& name : layer_file_names()) {
    const std::filesystem::path path = dir / name;
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) continue;
    std::optional<std::string> bytes;
    const bool read = errors.attempt([&]() -> std::optional<RuntimeError> {
      int os_code = 0;
      bytes = read_bytes(path, os_code);
      if (bytes) return std::nullopt;
      return file_error("MAP", 1001, "Open error", name, os_code, kRoutine);
    });
    if (!read) {
      ++result.unreadable;
      continue;
    }
    if (info.st_mtime > latest) latest = info.st_mtime;
    page.layers.push_back(read_layer(name, *bytes));
  }
  if (page.layers.empty()) return result;

  for (const LayerFile& layer : page.layers)
    if (std::optional<std::string> reason = degenerate_reason(layer)) result.degenerate.push_back(*reason);
  page.banners = result.degenerate;
  page.folder = folder_name(dir);
  page.date = date_text(latest);
  const std::string html = page_html(page, assets);
  result.layers = std::move(page.layers);
  result.written = errors.attempt([&]() -> std::optional<RuntimeError> {
    FileReplacement out(result.page);
    if (int os_code = out.create(); os_code != 0)
      return file_error("MAP", 1002, "Create error", "map.html", os_code, kRoutine);
    out.write(html);
    if (int os_code = out.commit(); os_code != 0)
      return file_error("MAP", 1003, "Write error", "map.html", os_code, kRoutine);
    return std::nullopt;
  });
  return result;
}

}  // namespace kestrin::map
