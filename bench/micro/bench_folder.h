// What the micro-benchmarks share: a fresh folder removed at the end, and a
// run context over it with a memory console and "Quit" for every error box.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "run/context.h"
#include "run/memory_console.h"
#include "tables/error.h"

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

// splitmix64, for inputs that are the same on every run.
class Random {
 public:
  explicit Random(std::uint64_t seed) : state_(seed) {}
  std::uint64_t next() {
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
  }
  double uniform() { return static_cast<double>(next() >> 11) * 0x1.0p-53; }
  int below(int n) { return static_cast<int>(next() % static_cast<std::uint64_t>(n)); }

 private:
  std::uint64_t state_;
};

}  // namespace kestrin::bench
