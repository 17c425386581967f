// libFuzzer entry of the csv_rows check (see csv_rows.h).
#include <cstddef>
#include <cstdint>

#include "fuzz/csv_rows.h"
#include "fuzz/scratch.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  kestrin::fuzz::report_and_abort(
      kestrin::fuzz::check_csv_rows(kestrin::fuzz::scratch_dir(), kestrin::fuzz::bytes_of(data, size)));
  return 0;
}
