// libFuzzer entry of the geocoder_normalise check (see geocoder_normalise.h).
#include <cstddef>
#include <cstdint>

#include "fuzz/geocoder_normalise.h"
#include "fuzz/scratch.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  kestrin::fuzz::report_and_abort(kestrin::fuzz::check_geocoder_normalise(
      kestrin::fuzz::scratch_dir(), kestrin::fuzz::bytes_of(data, size)));
  return 0;
}
