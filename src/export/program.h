// The whole of kestrin-export: the results of a kestrin run in the formats
// of the programs researchers work with (GIS, Gephi, Pajek, VOSviewer),
// written beside the run's own files in the current folder (or in FOLDER),
// changing none.
#pragma once

namespace kestrin::exports {

// Runs kestrin-export with its command line; the exit status.
int export_program(int argc, char** argv);

}  // namespace kestrin::exports
