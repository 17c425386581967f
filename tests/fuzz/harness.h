// What the fuzz checks share: the answers they give the error report, and
// writing the input bytes into a file of their scratch folder.
//
// A check returns "" when every property held, else the first one that did
// not, in words. The fuzz programs abort on such a text (so that libFuzzer
// keeps the input); fuzz_inputs_test replays the corpus and the inputs that
// once failed through the same checks.
#pragma once

#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "base/error.h"

namespace kestrin::fuzz {

// "Default" where the report offers it, else "Quit" (which throws QuitRun):
// never "Retry", which would wait for a file that stays as it is. Keeps the
// first report it was shown.
class DefaultWhenAllowed : public ChoiceSource {
 public:
  Choice choose(const RuntimeError& error) override {
    if (first_.empty()) first_ = error.message();
    return error.can_default ? Choice::Default : Choice::Quit;
  }
  const std::string& first() const { return first_; }

 private:
  std::string first_;
};

inline void put_file(const std::filesystem::path& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline std::string get_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace kestrin::fuzz
