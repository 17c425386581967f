// What the micro-benchmarks share: a fresh folder removed at the end, and a
// run context over it with a memory console and "Quit" for every error box.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "base/error.h"
#include "doubles/memory_console.h"
#include "doubles/scripted_choices.h"
#include "run/context.h"
#include "sample/random.h"

namespace kestrin::bench {

class Folder {
 public:
  Folder();
  ~Folder();
  Folder(const Folder&) = delete;
  Folder& operator=(const Folder&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

struct RunHere {
  explicit RunHere(const std::filesystem::path& dir) : report(choices), run(dir, console, report) {}
  MemoryConsole console;
  ScriptedChoices choices;
  ErrorReport report;
  Run run;
};

// The sample data's generator, for inputs that are the same on every run.
using sample::Random;

}  // namespace kestrin::bench
