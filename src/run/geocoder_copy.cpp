// The stage that copies geo.txt to geo2.txt with CR LF line ends
// (text/geocoder.h), telling the summary what stood under geo.txt.
#include <filesystem>
#include <optional>
#include <system_error>

#include "run/stages.h"
#include "text/geocoder.h"

namespace kestrin {

void normalise_geocoder(Run& run) {
  std::error_code ec;
  const std::filesystem::file_status geo = std::filesystem::status(run.file("geo.txt"), ec);
  run.summary.geo = !std::filesystem::exists(geo)           ? RunSummary::GeoFile::Missing
                    : std::filesystem::is_regular_file(geo) ? RunSummary::GeoFile::Read
                                                            : RunSummary::GeoFile::NotAFile;
  run.errors.attempt([&run]() -> std::optional<RuntimeError> {
    int os = normalise_geocoder_file(run.file("geo.txt"), run.file("geo2.txt"));
    if (os == 0) return std::nullopt;
    return RuntimeError{.subsystem = "TERM", .code = 2016, .description = "Write error", .filename = "geo2.txt",
                        .os_code = os, .can_retry = true, .can_default = true, .routine = "FWRITE"};
  });
}

}  // namespace kestrin
