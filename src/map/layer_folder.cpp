#include "map/layer_folder.h"

#include <sys/stat.h>

#include <cerrno>
#include <optional>

#include "base/folder_files.h"
#include "map/legend.h"

namespace kestrin::map {

namespace {

// The bytes of a regular file as far as it reached when opened, or the OS
// code of the failure (a pipe or device is none to read, and not waited on).
std::optional<std::string> read_bytes(const std::filesystem::path& path, int& os_code) {
  InputFile in;
  if ((os_code = in.open(path)) != 0) return std::nullopt;
  std::string bytes(static_cast<std::size_t>(in.size()), '\0');
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = in.read(bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      os_code = errno != 0 ? errno : EIO;
      return std::nullopt;
    }
    if (n == 0) break;  // shorter now than when opened
    done += static_cast<std::size_t>(n);
  }
  bytes.resize(done);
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
      return RuntimeError{.subsystem = subsystem, .code = 1001, .description = "Open error", .filename = name,
                          .os_code = os_code, .can_retry = true, .can_default = true, .routine = routine};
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
