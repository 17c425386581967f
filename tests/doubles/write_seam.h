// The write seam of the interruption, write-fault and concurrency tests: a
// write gate (base/write_gate.h) that the test builds of kestrin and
// kestrin-export (kestrin-seamed, kestrin-export-seamed, tests/doubles/)
// set from the environment variable KESTRIN_WRITE_SEAM when they start.
// The programs themselves read no such variable. Writes are numbered 1, 2,
// ... in the order the run makes them. The values:
//   kill:N   the process kills itself (SIGKILL) just before write N
//   stop:N   the process stops itself (SIGSTOP) just before write N and makes
//            the write once it is continued (SIGCONT)
//   fail:N   write N and every later one fail with ENOSPC (a full disk)
//   once:N   write N alone fails with ENOSPC
//   count    at exit, the writes go to standard error as lines
//            "write-seam NAME COUNT": COUNT writes in a row to the file NAME
//            (e.g. "ti.dbf", "patents.txt.new"), in run order
// Anything else (or nothing) sets no gate.
#pragma once

namespace kestrin::test {

// Sets the gate that KESTRIN_WRITE_SEAM asks for, if any, for the rest of
// the process.
void set_write_seam_from_environment();

}  // namespace kestrin::test
