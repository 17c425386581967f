/*
 * Numbers the writes announced to the write gate and, at a chosen one, kills or stops the process
 * or returns a disk-full code, or else just counts them. set_write_seam_from_environment parses
 * the variable, creates the single Seam and installs it with set_write_gate.
 */
#include "doubles/write_seam.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "base/write_gate.h"

namespace kestrin::test {

namespace {

enum class Action { Kill, Stop, Fail, Once, Count };

class Seam : public WriteGate {
 public:
  Seam(Action action, std::uint64_t at) : action_(action), at_(at) {}

  int before_write(const std::filesystem::path& file) override {
    // The first write is number 1, which is why the parser refuses 0.
    const std::uint64_t n = ++writes_;
    switch (action_) {
      case Action::Count: {
        std::string name = file.filename().string();
        // Only neighbouring writes are joined: files A, A, B, A give A 2, B 1, A 1.
        if (!runs_.empty() && runs_.back().first == name)
          ++runs_.back().second;
        else
          runs_.emplace_back(std::move(name), 1);
        return 0;
      }
      case Action::Kill:
        // SIGKILL cannot be caught, so no destructor runs and bytes still in stdio buffers are
        // lost.
        if (n == at_) ::raise(SIGKILL);
        return 0;
      case Action::Stop:
        // raise returns once the process is continued, and the 0 then lets the write go ahead.
        if (n == at_) ::raise(SIGSTOP);
        return 0;
      case Action::Fail:
        return n >= at_ ? ENOSPC : 0;
      case Action::Once:
        return n == at_ ? ENOSPC : 0;
    }
    return 0;
  }

  // The runs of writes as lines on standard error.
  void report_counts() const {
    std::string text;
    for (const auto& [name, count] : runs_) text += "write-seam " + name + " " + std::to_string(count) + "\n";
    std::size_t off = 0;
    while (off < text.size()) {
      // write may take only part of the text, so the loop carries on from off; an error ends the
      // report quietly.
      const ssize_t n = ::write(2, text.data() + off, text.size() - off);
      if (n <= 0) return;
      off += static_cast<std::size_t>(n);
    }
  }

 private:
  Action action_;
  std::uint64_t at_;
  std::uint64_t writes_ = 0;
  std::vector<std::pair<std::string, std::uint64_t>> runs_;  // Count: writes in a row to one file
};

Seam* seam = nullptr;  // lives as long as the process

}  // namespace

void set_write_seam_from_environment() {
  const char* value = std::getenv("KESTRIN_WRITE_SEAM");
  // A second call changes nothing, so the exit handler is registered at most once.
  if (value == nullptr || seam != nullptr) return;
  const std::string v = value;
  if (v == "count") {
    seam = new Seam(Action::Count, 0);
    // atexit takes a plain function pointer, so the lambda captures nothing and reaches the object
    // through the global. It runs at a normal exit, not when a signal ends the process.
    std::atexit([] { seam->report_counts(); });
  }
  const std::pair<const char*, Action> names[] = {
      {"kill:", Action::Kill}, {"stop:", Action::Stop}, {"fail:", Action::Fail}, {"once:", Action::Once}};
  for (const auto& [prefix, action] : names) {
    const std::size_t n = std::strlen(prefix);
    if (v.compare(0, n, prefix) != 0) continue;
    char* end = nullptr;
    const unsigned long long at = std::strtoull(v.c_str() + n, &end, 10);
    // Digits must follow the prefix and reach the end: "kill:", "kill:3x" and "kill:0" all leave
    // seam null.
    if (end != v.c_str() + n && *end == '\0' && at > 0) seam = new Seam(action, at);
  }
  if (seam != nullptr) set_write_gate(seam);
}

}  // namespace kestrin::test
