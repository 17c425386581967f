// libFuzzer entry of the delimited_append check (see delimited_append.h).
#include <cstddef>
#include <cstdint>

#include "fuzz/delimited_append.h"
#include "fuzz/scratch.h"

// Passes one libFuzzer input as a byte view to the append check and aborts on a non-empty result;
// returning 0 means every property held.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  kestrin::fuzz::report_and_abort(kestrin::fuzz::check_delimited_append(kestrin::fuzz::scratch_dir(),
                                                                        kestrin::fuzz::bytes_of(data, size)));
  return 0;
}
