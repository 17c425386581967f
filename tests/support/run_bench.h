// A run context for stage tests: a fresh folder, a memory console and
// scripted answers to the error report (Quit once they run out).
#pragma once

#include <filesystem>
#include <string_view>
#include <utility>
#include <vector>

#include "base/error.h"
#include "doubles/memory_console.h"
#include "doubles/scripted_choices.h"
#include "run/context.h"
#include "support/test_support.h"

namespace kestrin::test {

struct RunBench {
  explicit RunBench(std::vector<Choice> answers = {}) : choices(std::move(answers)) {}
  TempDir dir;
  MemoryConsole console;
  ScriptedChoices choices;
  ErrorReport report{choices};
  Run run{dir.path(), console, report};

  std::filesystem::path operator/(std::string_view name) const { return dir / name; }
};

}  // namespace kestrin::test
