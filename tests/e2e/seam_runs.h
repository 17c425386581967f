// Whole runs of kestrin under the write seam (KESTRIN_WRITE_SEAM, see
// doubles/write_seam.h: runs with a seam are of kestrin-seamed, the others
// of kestrin itself), shared by the interruption, fault and concurrency
// tests: a sample folder, runs started with the seam in their environment,
// the write log of a run, and what a folder holds, compared file by file.
//
// Processes are started with everything prepared before the fork, so runs
// may be started from several threads at once. Their standard streams go to
// files outside the run's folder, which holds only what kestrin leaves.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "sample/sample_data.h"
#include "support/test_support.h"

extern char** environ;

namespace kestrin::test {

namespace seam_fs = std::filesystem;

// A folder as kestrin-sample writes it: towns, patents with their links,
// CITY as the bare place (the link generation builds the names), no link
// matrix unless asked for.
inline void write_sample_folder(const seam_fs::path& dir, int towns, int patents, bool link_matrix = false) {
  sample::Shape shape;
  shape.towns = towns;
  shape.patents = patents;
  shape.city_is_full_name = false;
  shape.link_matrix = link_matrix;
  shape.town_list = seam_fs::path(KESTRIN_SOURCE_DIR) / "sample" / "towns.tsv";
  sample::write_sample(dir, shape);
}

// Copies the regular files of `from` into `to`.
inline void copy_folder(const seam_fs::path& from, const seam_fs::path& to) {
  for (const auto& e : seam_fs::directory_iterator(from))
    if (e.is_regular_file()) seam_fs::copy_file(e.path(), to / e.path().filename());
}

// One process of kestrin in `dir`: keys from a file, standard output and
// error into files of `io` (a folder apart from `dir`).
class KestrinProcess {
 public:
  // seam: the value of KESTRIN_WRITE_SEAM ("" for none); file_size_limit:
  // RLIMIT_FSIZE in bytes with SIGXFSZ ignored, so that a write beyond it
  // fails with EFBIG (0: no limit).
  // keys_fd: when 0 or more, standard input is this descriptor (the read
  // end of a pipe the caller writes the keys into) instead of `keys`.
  KestrinProcess(const seam_fs::path& dir, const seam_fs::path& io, const std::string& keys,
                 const std::string& seam, const std::string& name = "run", rlim_t file_size_limit = 0,
                 int keys_fd = -1)
      : out_(io / (name + ".out")), err_(io / (name + ".err")) {
    const seam_fs::path in = io / (name + ".keys");
    write_file(in, keys);
    write_file(out_, "");
    write_file(err_, "");
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e)
      if (std::string(*e).rfind("KESTRIN_WRITE_SEAM=", 0) != 0) env.emplace_back(*e);
    if (!seam.empty()) env.push_back("KESTRIN_WRITE_SEAM=" + seam);
    std::vector<char*> envp;
    for (auto& s : env) envp.push_back(s.data());
    envp.push_back(nullptr);
    std::string binary = seam.empty() ? KESTRIN_BINARY : KESTRIN_SEAMED_BINARY;
    char* argv[] = {binary.data(), nullptr};
    const std::string dir_s = dir.string(), in_s = in.string(), out_s = out_.string(), err_s = err_.string();

    pid_ = ::fork();
    if (pid_ < 0) throw std::runtime_error("fork failed");
    if (pid_ == 0) {
      int i = keys_fd >= 0 ? keys_fd : ::open(in_s.c_str(), O_RDONLY);
      int o = ::open(out_s.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      int r = ::open(err_s.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (i < 0 || o < 0 || r < 0 || ::dup2(i, 0) < 0 || ::dup2(o, 1) < 0 || ::dup2(r, 2) < 0) ::_exit(126);
      if (::chdir(dir_s.c_str()) != 0) ::_exit(126);
      if (file_size_limit != 0) {
        struct rlimit limit = {file_size_limit, file_size_limit};
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(126);
        ::signal(SIGXFSZ, SIG_IGN);
      }
      ::execve(argv[0], argv, envp.data());
      ::_exit(127);
    }
  }
  ~KestrinProcess() {
    if (pid_ > 0 && !reaped_) {
      ::kill(pid_, SIGKILL);
      int status = 0;
      ::waitpid(pid_, &status, 0);
    }
  }
  KestrinProcess(const KestrinProcess&) = delete;
  KestrinProcess& operator=(const KestrinProcess&) = delete;

  pid_t pid() const { return pid_; }

  // Waits until the process stops itself (stop:N); false when it ended instead.
  bool wait_stopped() {
    int status = 0;
    if (::waitpid(pid_, &status, WUNTRACED) != pid_) return false;
    if (WIFSTOPPED(status)) return true;
    reaped_ = true;
    status_ = decode(status);
    return false;
  }
  void resume() { ::kill(pid_, SIGCONT); }

  // The exit status, or 128 + the signal that ended it.
  int wait() {
    if (!reaped_) {
      int status = 0;
      while (::waitpid(pid_, &status, 0) != pid_) {
      }
      reaped_ = true;
      status_ = decode(status);
    }
    return status_;
  }
  std::string out() const { return read_file(out_); }
  std::string err() const { return read_file(err_); }

 private:
  static int decode(int status) { return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status); }

  seam_fs::path out_, err_;
  pid_t pid_ = -1;
  bool reaped_ = false;
  int status_ = -1;
};

struct Ran {
  int status = -1;
  std::string out;
  std::string err;
};

// A whole run of kestrin in `dir` (standard streams kept in `io`).
inline Ran run_kestrin(const seam_fs::path& dir, const seam_fs::path& io, const std::string& keys,
                       const std::string& seam = "", const std::string& name = "run",
                       rlim_t file_size_limit = 0) {
  KestrinProcess p(dir, io, keys, seam, name, file_size_limit);
  Ran r;
  r.status = p.wait();
  r.out = p.out();
  r.err = p.err();
  return r;
}

// Writes in a row to one file: writes first .. first + count - 1 of the run.
struct WriteStretch {
  std::string file;
  std::uint64_t first = 0;
  std::uint64_t count = 0;
  std::uint64_t last() const { return first + count - 1; }
};

// The write log that KESTRIN_WRITE_SEAM=count leaves on standard error.
inline std::vector<WriteStretch> write_log(const std::string& err) {
  std::vector<WriteStretch> log;
  std::istringstream lines(err);
  std::string line;
  std::uint64_t next = 1;
  while (std::getline(lines, line)) {
    std::istringstream words(line);
    std::string tag;
    WriteStretch s;
    if (!(words >> tag >> s.file >> s.count) || tag != "write-seam") continue;
    s.first = next;
    next += s.count;
    log.push_back(s);
  }
  return log;
}

// The stretches of the log that write `file`, in run order.
inline std::vector<WriteStretch> stretches_of(const std::vector<WriteStretch>& log, const std::string& file) {
  std::vector<WriteStretch> r;
  for (const auto& s : log)
    if (s.file == file) r.push_back(s);
  return r;
}

// Picks one write of a run by what it writes and where it stands, so that
// the choice holds when the run's writes shift: the k-th write to `file`
// (k = which >= 1) from the first write to `after` on (from the start when
// `after` is empty); which = 0 gives the last write and which = -1 the
// middle one of the first stretch of writes to `file` from there. Throws
// when there is no such write.
inline std::uint64_t write_to(const std::vector<WriteStretch>& log, const std::string& file,
                              const std::string& after, int which) {
  std::uint64_t from = 1;
  if (!after.empty()) {
    auto a = stretches_of(log, after);
    if (a.empty()) throw std::runtime_error("the run never writes " + after);
    from = a.front().first;
  }
  std::uint64_t seen = 0;
  for (const WriteStretch& s : log) {
    if (s.file != file || s.last() < from) continue;
    const std::uint64_t first = std::max(s.first, from);
    const std::uint64_t count = s.last() - first + 1;
    if (which == 0) return s.last();
    if (which < 0) return first + count / 2;
    if (seen + count >= static_cast<std::uint64_t>(which)) return first + (static_cast<std::uint64_t>(which) - seen - 1);
    seen += count;
  }
  throw std::runtime_error("no write " + std::to_string(which) + " to " + file + " after " + after);
}

// Every file of a folder by name, the date in a table's header masked (it is
// the day of the run).
using Snapshot = std::map<std::string, std::string>;

inline Snapshot snapshot(const seam_fs::path& dir) {
  Snapshot s;
  for (const auto& e : seam_fs::directory_iterator(dir)) {
    std::string name = e.path().filename().string();
    std::string bytes = e.is_regular_file() ? read_file(e.path()) : std::string("<not a file>");
    if (e.path().extension() == ".dbf" && bytes.size() >= 4) bytes.replace(1, 3, "\x7E\x01\x01", 3);
    s[name] = std::move(bytes);
  }
  return s;
}

// "" when equal, else the names that differ (missing, extra or other bytes).
inline std::string snapshot_difference(const Snapshot& want, const Snapshot& got) {
  std::string d;
  for (const auto& [name, bytes] : want) {
    auto it = got.find(name);
    if (it == got.end())
      d += " missing:" + name;
    else if (it->second != bytes)
      d += " differs:" + name;
  }
  for (const auto& [name, bytes] : got)
    if (!want.count(name)) d += " extra:" + name;
  return d;
}

// The layer files that network.txt is appended to, in the order of the appends.
inline const std::vector<std::string>& layer_files() {
  static const std::vector<std::string> files{"ztest.txt", "iztest.txt", "patents.txt", "ipatents.txt"};
  return files;
}

// "" when every layer file of `dir` that exists is whole: as the run leaves
// it (`done`, a finished run's snapshot) or as it was before network.txt
// was appended (those bytes less network.txt up to its end-of-file mark).
inline std::string half_appended_layers(const seam_fs::path& dir, const Snapshot& done) {
  std::string network = done.count("network.txt") ? done.at("network.txt") : std::string();
  network = network.substr(0, network.find('\x1A'));
  std::string d;
  for (const std::string& name : layer_files()) {
    if (!seam_fs::exists(dir / name) || !done.count(name)) continue;
    const std::string& after = done.at(name);
    const std::string before = after.substr(0, after.size() - std::min(after.size(), network.size()));
    const std::string got = read_file(dir / name);
    if (got != after && got != before) d += " " + name;
  }
  return d;
}

}  // namespace kestrin::test
