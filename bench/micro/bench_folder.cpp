/*
 * Creates a uniquely named folder under the system's temporary directory when constructed, and
 * deletes it with everything inside when destroyed.
 */
#include "bench_folder.h"

#include <stdlib.h>

#include <stdexcept>
#include <system_error>

namespace kestrin::bench {

Folder::Folder() {
  std::string pattern = (std::filesystem::temp_directory_path() / "kestrin-micro.XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

Folder::~Folder() {
  // The error-code overload keeps a failed removal from throwing out of the destructor.
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

}  // namespace kestrin::bench
