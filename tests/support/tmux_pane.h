// A real terminal for the tests: a tmux server of its own (its own socket,
// no configuration) with one pane of rows x cols that runs a shell script
// in a folder; the test types keys into it, resizes it and reads it back.
//
// Every wait polls for what the test expects, up to a deadline (15 s, for
// runs under load and sanitizers), never for a fixed time. A pane whose
// tmux could not start says so (started(), why()); TMUX_TEST_OR_SKIP skips
// the test with that reason, as it does when tmux is not installed.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace kestrin::test {

bool have_tmux();

// Polls `ready` until it holds or the deadline passes; its last answer.
bool wait_until(const std::function<bool()>& ready);

class Pane {
 public:
  struct Options {
    int rows = 25, cols = 80;
    // The script is typed into an interactive bash with job control
    // (Ctrl+Z and fg) instead of run by /bin/sh -c.
    bool job_control = false;
  };

  Pane(const std::filesystem::path& folder, const std::string& script, Options options);
  Pane(const std::filesystem::path& folder, const std::string& script) : Pane(folder, script, Options{}) {}
  ~Pane();
  Pane(const Pane&) = delete;
  Pane& operator=(const Pane&) = delete;

  bool started() const { return started_; }
  const std::string& why() const { return why_; }

  // The pane's rows, trailing blanks cut (as many as the pane has).
  std::vector<std::string> screen();
  // One row with its colours as escape sequences.
  std::string coloured_row(int row);
  // Keys by tmux's names ("Enter", "C-z", "5"); literal() sends the bytes of a text.
  void keys(const std::vector<std::string>& names);
  void literal(const std::string& text);
  void resize(int rows, int cols);
  // A tmux format of the pane ("#{alternate_on}").
  std::string format(const std::string& spec);
  // Sends every byte the pane's program writes to `file` from now on.
  void record_output(const std::filesystem::path& file);

  // Waits until the program in the pane has read every key sent so far
  // (the pane's terminal holds no input).
  bool keys_taken();
  // Waits until the row reads `text`, or until some row does.
  bool shows(int row, const std::string& text);
  bool shows_anywhere(const std::string& text);
  // Waits for a file the script writes, complete once it ends in a line break.
  std::string file(const std::string& name);

 private:
  struct Ran {
    int status;
    std::string out, err;
  };
  Ran tmux(std::vector<std::string> args);

  std::filesystem::path folder_;
  std::string sock_;
  int rows_;
  bool started_ = false;
  std::string why_;
};

#define TMUX_TEST_OR_SKIP(pane)                                                     \
  do {                                                                              \
    if (!::kestrin::test::have_tmux()) GTEST_SKIP() << "tmux is not installed";     \
    if (!(pane).started()) GTEST_SKIP() << "tmux could not start: " << (pane).why(); \
  } while (0)

}  // namespace kestrin::test
