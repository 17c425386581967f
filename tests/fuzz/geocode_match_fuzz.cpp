// libFuzzer entry of the geocode_match check (see geocode_match.h).
#include <cstddef>
#include <cstdint>

#include "fuzz/geocode_match.h"
#include "fuzz/scratch.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  kestrin::fuzz::report_and_abort(
      kestrin::fuzz::check_geocode_match(kestrin::fuzz::scratch_dir(), kestrin::fuzz::bytes_of(data, size)));
  return 0;
}
