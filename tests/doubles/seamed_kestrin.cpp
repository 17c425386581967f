// kestrin-seamed: kestrin as the tests of interruptions, full disks and
// concurrent runs start it, with the write seam of KESTRIN_WRITE_SEAM
// (doubles/write_seam.h). Built for the tests only; never installed.
#include "doubles/write_seam.h"
#include "run/program.h"

int main(int argc, char** argv) {
  kestrin::test::set_write_seam_from_environment();
  return kestrin::kestrin_program(argc, argv);
}
