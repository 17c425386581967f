// The fuzz programs' side of a check: one scratch folder for the process
// (made on first use, removed at exit) and the abort that makes libFuzzer
// keep an input whose check failed.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

namespace kestrin::fuzz {

inline const std::filesystem::path& scratch_dir() {
  // Never destroyed, so that the exit handler can still use it.
  static const std::filesystem::path* dir = [] {
    std::error_code ec;
    std::filesystem::path base = std::filesystem::is_directory("/dev/shm", ec) ? "/dev/shm" : "/tmp";
    std::string pattern = (base / "kestrin-fuzz-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    auto* made = new std::filesystem::path(pattern);
    std::atexit([] {
      std::error_code ignored;
      std::filesystem::remove_all(scratch_dir(), ignored);
    });
    return made;
  }();
  return *dir;
}

inline std::string_view bytes_of(const std::uint8_t* data, std::size_t size) {
  return std::string_view(reinterpret_cast<const char*>(data), size);
}

inline void report_and_abort(const std::string& problem) {
  if (problem.empty()) return;
  std::fprintf(stderr, "property failed: %s\n", problem.c_str());
  std::abort();
}

}  // namespace kestrin::fuzz
