// kestrin: map layers and location statistics of patent geography
// (run/program.h).
#include "run/program.h"

int main(int argc, char** argv) { return kestrin::kestrin_program(argc, argv); }
