// libFuzzer entry of the layer_geojson check (see layer_geojson.h).
#include <cstddef>
#include <cstdint>

#include "fuzz/layer_geojson.h"
#include "fuzz/scratch.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  kestrin::fuzz::report_and_abort(
      kestrin::fuzz::check_layer_geojson(kestrin::fuzz::scratch_dir(), kestrin::fuzz::bytes_of(data, size)));
  return 0;
}
