#include "map/layer_folder.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <optional>

#include "map/legend.h"

namespace kestrin::map {

namespace {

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

}  // namespace

LayerFolder read_layer_folder(const std::filesystem::path& dir, ErrorReport& errors,
                              const std::string& subsystem, const char* routine) {
  LayerFolder folder;
  for (const std::string& name : layer_file_names()) {
    const std::filesystem::path path = dir / name;
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) continue;
    std::optional<std::string> bytes;
    const bool read = errors.attempt([&]() -> std::optional<RuntimeError> {
      int os_code = 0;
      bytes = read_bytes(path, os_code);
      if (bytes) return std::nullopt;
      return file_error(subsystem, 1001, "Open error", name, os_code, routine);
    });
    if (!read) {
      ++folder.unreadable;
      continue;
    }
    if (info.st_mtime > folder.latest) folder.latest = info.st_mtime;
    folder.layers.push_back(read_layer(name, *bytes));
  }
  return folder;
}

}  // namespace kestrin::map
