// The run context handed to every stage: the folder (and the run's hold on
// it, let go last), the console, the error report, the work areas, the
// output state (echo, spooling, spool file), the run's variables that
// outlive a stage and the figures of its summary. A stage is `void stage(Run&)`;
// its scratch values are its own locals.
//
// Header-only on purpose: stages in stats/, layers/ and links/ see the
// context without depending on the driver.
#pragma once

#include <filesystem>
#include <string>
#include <utility>

#include "base/error.h"
#include "base/folder_lock.h"
#include "base/numeric.h"
#include "run/console.h"
#include "run/summary.h"
#include "tables/work_areas.h"
#include "text/output.h"

namespace kestrin {

struct Run {
  Run(std::filesystem::path folder, Console& con, ErrorReport& report)
      : dir(std::move(folder)), console(con), errors(report), areas(dir, report), out(dir, con, report) {}

  std::filesystem::path dir;  // the current folder; every file of the run is here
  FolderLock folder;          // held from the start of the run to the program's end
  Console& console;
  ErrorReport& errors;
  WorkAreas areas;
  Output out;

  // Owned by the driver.
  Numeric vperc = whole(25);  // percentile level
  Numeric vsize = whole(1);   // minimum patent count of a location
  std::string vcoocc = "N";   // answer to the links question

  // What the run read and wrote, counted by the stages as they go.
  RunSummary summary;

  std::filesystem::path file(std::string_view name) const { return dir / std::string(name); }
};

}  // namespace kestrin
