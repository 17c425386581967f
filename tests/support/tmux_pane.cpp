/*
 * Runs a shell script in a terminal held by a private tmux server and lets a test type into it and
 * read it back. The constructor starts a detached session named "pane", and later tmux commands
 * reach it by that name, each as a short client run on the socket in the folder. Sending keys or
 * resizing does not wait for the program's reaction, so a test follows it with a call that polls
 * through wait_until.
 */
#include "support/tmux_pane.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <sstream>
#include <thread>

#include "support/test_support.h"

namespace kestrin::test {

namespace fs = std::filesystem;

bool have_tmux() { return std::system("command -v tmux >/dev/null 2>&1") == 0; }

bool wait_until(const std::function<bool()>& ready) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
  while (std::chrono::steady_clock::now() < deadline) {
    if (ready()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  // One more look, so that a condition that came true during the last 20 ms sleep still counts.
  return ready();
}

Pane::Pane(const fs::path& folder, const std::string& script, Options options)
    : folder_(folder), sock_((folder / "tmux.sock").string()), rows_(options.rows) {
  std::vector<std::string> args{"new-session", "-d", "-x", std::to_string(options.cols), "-y",
                                std::to_string(options.rows), "-c", folder.string(), "-s", "pane"};
  if (options.job_control) {
    args.insert(args.end(), {"/usr/bin/env", "PS1=$ ", "bash", "--norc", "--noprofile", "-i"});
  } else {
    args.insert(args.end(), {"/bin/sh", "-c", script});
  }
  Ran r = tmux(args);
  started_ = r.status == 0;
  if (!started_) {
    why_ = r.err.empty() ? "exit status " + std::to_string(r.status) : r.err;
    while (!why_.empty() && why_.back() == '\n') why_.pop_back();
    return;
  }
  if (options.job_control) {
    // Enter goes separately, by key name: literal() would type its five letters.
    literal(script);
    keys({"Enter"});
  }
}

// The server outlives the client runs, so it has to be told to end. The command runs in the
// folder, which must still exist: declare the Pane after its TempDir.
Pane::~Pane() {
  if (started_) tmux({"kill-server"});
}

Pane::Ran Pane::tmux(std::vector<std::string> args) {
  // The shell gets the socket path as $0 and the arguments as "$@", so blanks in them survive;
  // exec makes the exit status tmux's own.
  args.insert(args.begin(), {"/bin/sh", "-c", "exec tmux -S \"$0\" -f /dev/null \"$@\"", sock_});
  Result r = run_program(args, folder_, "");
  return Ran{r.status, r.out, r.err};
}

std::vector<std::string> Pane::screen() {
  std::vector<std::string> lines;
  std::istringstream in(tmux({"capture-pane", "-p", "-t", "pane"}).out);
  for (std::string l; std::getline(in, l);) lines.push_back(l);
  // A failed capture gives no lines; padding keeps the rows 0 to rows_ - 1 valid for shows().
  lines.resize(static_cast<std::size_t>(rows_));
  return lines;
}

std::string Pane::coloured_row(int row) {
  return tmux({"capture-pane", "-e", "-p", "-t", "pane", "-S", std::to_string(row), "-E", std::to_string(row)}).out;
}

void Pane::keys(const std::vector<std::string>& names) {
  std::vector<std::string> args{"send-keys", "-t", "pane"};
  args.insert(args.end(), names.begin(), names.end());
  tmux(args);
}

void Pane::literal(const std::string& text) { tmux({"send-keys", "-t", "pane", "-l", text}); }

void Pane::resize(int rows, int cols) {
  tmux({"resize-window", "-t", "pane", "-x", std::to_string(cols), "-y", std::to_string(rows)});
  rows_ = rows;
}

std::string Pane::format(const std::string& spec) {
  std::string out = tmux({"display-message", "-p", "-t", "pane", spec}).out;
  while (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

void Pane::record_output(const fs::path& file) {
  tmux({"pipe-pane", "-t", "pane", "cat > '" + file.string() + "'"});
}

// FIONREAD counts the bytes still queued in the pane's terminal. Zero means they were read, not
// that the program has acted on them.
bool Pane::keys_taken() {
  const std::string tty = format("#{pane_tty}");
  int fd = ::open(tty.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return false;
  bool empty = wait_until([fd] {
    int waiting = 0;
    return ::ioctl(fd, FIONREAD, &waiting) == 0 && waiting == 0;
  });
  ::close(fd);
  return empty;
}

bool Pane::shows(int row, const std::string& text) {
  return wait_until([&] { return screen()[static_cast<std::size_t>(row)] == text; });
}

bool Pane::shows_anywhere(const std::string& text) {
  return wait_until([&] {
    for (const std::string& l : screen())
      if (l == text) return true;
    return false;
  });
}

std::string Pane::file(const std::string& name) {
  std::string text;
  wait_until([&] {
    std::error_code ec;
    if (!fs::exists(folder_ / name, ec)) return false;
    text = read_file(folder_ / name);
    return !text.empty() && text.back() == '\n';
  });
  // After a timeout this is the last text read, perhaps incomplete or empty.
  return text;
}

}  // namespace kestrin::test
