// Removing a file of the run's folder by name, as the xBase FERASE the
// stages call before they create a file anew: a file that is not there, or
// cannot be removed, is no failure of its own (the create that follows
// reports what matters).
#pragma once

#include <filesystem>
#include <string_view>
#include <system_error>

#include "run/context.h"

namespace kestrin {

inline void remove_file(const Run& run, std::string_view name) {
  std::error_code ignored;
  std::filesystem::remove(run.file(name), ignored);
}

}  // namespace kestrin
