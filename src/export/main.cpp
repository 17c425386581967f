// kestrin-export: a run's results in the files of GIS and network programs
// (export/program.h).
#include "export/program.h"

int main(int argc, char** argv) { return kestrin::exports::export_program(argc, argv); }
