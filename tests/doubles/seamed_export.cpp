// kestrin-export-seamed: kestrin-export with the write seam of
// KESTRIN_WRITE_SEAM (doubles/write_seam.h), for the tests of a full disk.
// Built for the tests only; never installed.
#include "doubles/write_seam.h"
#include "export/program.h"

int main(int argc, char** argv) {
  kestrin::test::set_write_seam_from_environment();
  return kestrin::exports::export_program(argc, argv);
}
