// The layer files of a run's folder, read for a program that shows or
// converts them (kestrin-map, kestrin-export).
//
// Whichever of patents.txt, ipatents.txt, ztest.txt and iztest.txt are there
// are read, in that order (legend.h), each through read_layer. A file that is
// absent is left out without a word; one that cannot be read goes to the
// error report ("Error MAP/1001  Open error: NAME" under the caller's
// subsystem, with the OS code; a pipe or device in its place is none, DOS
// Error 22, found without waiting) and is counted and left out when the
// report answers "Default". A file is read as far as it reached when
// opened. `latest` is the latest modification time of the files read (0
// when none was).
#pragma once

#include <cstddef>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "base/error.h"
#include "map/layer_file.h"

namespace kestrin::map {

struct LayerFolder {
  std::vector<LayerFile> layers;
  std::size_t unreadable = 0;
  std::time_t latest = 0;
};

LayerFolder read_layer_folder(const std::filesystem::path& dir, ErrorReport& errors,
                              const std::string& subsystem, const char* routine);

}  // namespace kestrin::map
