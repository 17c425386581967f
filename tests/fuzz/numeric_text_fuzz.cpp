// libFuzzer entry of the numeric_text check (see numeric_text.h).
#include <cstddef>
#include <cstdint>

#include "fuzz/numeric_text.h"
#include "fuzz/scratch.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  kestrin::fuzz::report_and_abort(
      kestrin::fuzz::check_numeric_text(kestrin::fuzz::scratch_dir(), kestrin::fuzz::bytes_of(data, size)));
  return 0;
}
