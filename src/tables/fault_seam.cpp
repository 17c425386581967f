/*
 * Decides, each time a caller announces a write, whether that write goes ahead, gets an error
 * code, or finds the process signalled first. The first call turns the environment variable into
 * one shared state, which later calls reuse. With no action set, calls return 0 before anything is
 * counted. In count mode the calls only gather runs of names, which an exit handler prints.
 */
#include "tables/fault_seam.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace kestrin {

namespace {

enum class Action { None, Kill, Stop, Fail, Once, Count };

struct Seam {
  Action action = Action::None;
  std::uint64_t at = 0;     // the write the action is for
  std::uint64_t writes = 0; // writes so far
  // Count: runs of writes to one file, in run order.
  std::vector<std::pair<std::string, std::uint64_t>> runs;
};

Seam* seam = nullptr;  // set once, from the environment, at the first write

void report_counts() {
  std::string text;
  for (const auto& [name, count] : seam->runs)
    text += "write-seam " + name + " " + std::to_string(count) + "\n";
  std::size_t off = 0;
  while (off < text.size()) {
    // A short write resumes at the new offset; an error or a zero return drops the rest of the
    // report.
    ssize_t n = ::write(2, text.data() + off, text.size() - off);
    if (n <= 0) return;
    off += static_cast<std::size_t>(n);
  }
}

Seam& configured() {
  // A non-null pointer means the environment was already read, even if it gave no action.
  if (seam != nullptr) return *seam;
  seam = new Seam();  // lives as long as the process
  const char* value = std::getenv("KESTRIN_WRITE_SEAM");
  if (value == nullptr) return *seam;
  const std::string v = value;
  if (v == "count") {
    seam->action = Action::Count;
    std::atexit(report_counts);
    return *seam;
  }
  const std::pair<const char*, Action> names[] = {
      {"kill:", Action::Kill}, {"stop:", Action::Stop}, {"fail:", Action::Fail}, {"once:", Action::Once}};
  for (const auto& [prefix, action] : names) {
    const std::size_t n = std::strlen(prefix);
    if (v.compare(0, n, prefix) != 0) continue;
    char* end = nullptr;
    unsigned long long at = std::strtoull(v.c_str() + n, &end, 10);
    // Digits must fill the rest of the value: "kill:3" sets at to 3, while "kill:", "kill:3x" and
    // "kill:0" leave the action None.
    if (end != v.c_str() + n && *end == '\0' && at > 0) {
      seam->action = action;
      seam->at = at;
    }
  }
  return *seam;
}

}  // namespace

int write_seam(const std::filesystem::path& file) {
  Seam& s = configured();
  if (s.action == Action::None) return 0;
  // Incremented before the comparison, so the first write is number 1.
  const std::uint64_t n = ++s.writes;
  switch (s.action) {
    case Action::Count: {
      std::string name = file.filename().string();
      // Only the latest run can grow: writes to a, a, b, a give a 2, b 1, a 1.
      if (!s.runs.empty() && s.runs.back().first == name)
        ++s.runs.back().second;
      else
        s.runs.emplace_back(std::move(name), 1);
      return 0;
    }
    case Action::Kill:
      if (n == s.at) ::raise(SIGKILL);
      return 0;
    case Action::Stop:
      if (n == s.at) ::raise(SIGSTOP);
      return 0;
    case Action::Fail:
      return n >= s.at ? ENOSPC : 0;
    case Action::Once:
      return n == s.at ? ENOSPC : 0;
    case Action::None:
      break;
  }
  return 0;
}

}  // namespace kestrin
