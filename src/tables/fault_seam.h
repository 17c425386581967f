// Test seam for the interruption, write-fault and concurrency tests: every
// write of the table and text layers (a DBF write or truncation, a batch of
// NTX pages, a write to a spool, a copy-out, the geocoder copy, and the
// closing of a buffered file) asks write_seam() first. Writes are numbered
// 1, 2, ... in the order the run makes them.
//
// It does nothing unless the environment variable KESTRIN_WRITE_SEAM is set
// when the program starts; a normal run never sets it. Its values:
//   kill:N   the process kills itself (SIGKILL) just before write N
//   stop:N   the process stops itself (SIGSTOP) just before write N and makes
//            the write once it is continued (SIGCONT)
//   fail:N   write N and every later one fail with ENOSPC (a full disk)
//   once:N   write N alone fails with ENOSPC
//   count    at exit, the writes go to standard error as lines
//            "write-seam NAME COUNT": COUNT writes in a row to the file NAME
//            (e.g. "ti.dbf", "patents.txt.new"), in run order
// Anything else is ignored.
#pragma once

#include <filesystem>

namespace kestrin {

// 0 when the write may go ahead, else the OS code the write must fail with.
int write_seam(const std::filesystem::path& file);

}  // namespace kestrin
