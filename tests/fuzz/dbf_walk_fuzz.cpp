// libFuzzer entry of the dbf_walk check (see dbf_walk.h).
#include <cstddef>
#include <cstdint>

#include "fuzz/dbf_walk.h"
#include "fuzz/scratch.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  kestrin::fuzz::report_and_abort(
      kestrin::fuzz::check_dbf_walk(kestrin::fuzz::scratch_dir(), kestrin::fuzz::bytes_of(data, size)));
  return 0;
}
