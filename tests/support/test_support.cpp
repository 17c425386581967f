/*
 * Gives tests their scratch folders, exact file bytes, child processes and independent reference
 * results. run_program is the core: it feeds a child's input while collecting both output streams,
 * and the Perl helpers go through it to read tables and indexes with the XBase modules instead of
 * the project's own code. Failures to open a file, start a child or run a Perl script surface as
 * std::runtime_error.
 */
#include "support/test_support.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace kestrin::test {

namespace fs = std::filesystem;

TempDir::TempDir() {
  // The counter separates folders within one process and the process id separates processes; the
  // random part helps against leftovers from an earlier process with the same id.
  static std::atomic<unsigned> counter{0};
  std::random_device rd;
  for (;;) {
    path_ = fs::temp_directory_path() /
            ("kestrin-test-" + std::to_string(::getpid()) + "-" + std::to_string(counter++) + "-" +
             std::to_string(rd() % 100000));
    std::error_code ec;
    // create_directory returns true only for a newly made folder, so an existing name leads to
    // another try and is never shared.
    if (fs::create_directory(path_, ec)) break;
  }
}

TempDir::~TempDir() {
  // The error_code overload reports a failed removal without throwing, which matters in a
  // destructor.
  std::error_code ec;
  fs::remove_all(path_, ec);
}

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path.string());
  std::ostringstream s;
  // An empty file sets the fail bit on s, yet str() still returns the empty string wanted here.
  s << in.rdbuf();
  return s.str();
}

void write_file(const fs::path& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) throw std::runtime_error("cannot write " + path.string());
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string visible(std::string_view bytes) {
  std::string r;
  char buf[8];
  // Iterating as unsigned char makes bytes from 0x80 up compare as 128 to 255. The input "a", CR,
  // LF, 0x1A becomes a<CR><LF>, a line break, then <1A>.
  for (unsigned char c : bytes) {
    if (c == '\r') {
      r += "<CR>";
    } else if (c == '\n') {
      r += "<LF>\n";
    } else if (c < 32 || c >= 127) {
      std::snprintf(buf, sizeof buf, "<%02X>", c);
      r += buf;
    } else {
      r += static_cast<char>(c);
    }
  }
  return r;
}

namespace {

std::string drain(int fd) {
  std::string s;
  char buf[65536];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    // Zero means that every write end of the pipe is closed, so the parent must close its own
    // copies before draining.
    if (n <= 0) break;
    s.append(buf, static_cast<std::size_t>(n));
  }
  return s;
}

}  // namespace

Result run_program(const std::vector<std::string>& argv, const fs::path& dir, std::string_view input) {
  int in_pipe[2], out_pipe[2], err_pipe[2];
  if (::pipe(in_pipe) != 0 || ::pipe(out_pipe) != 0 || ::pipe(err_pipe) != 0)
    throw std::runtime_error("pipe failed");
  pid_t pid = ::fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    ::dup2(in_pipe[0], 0);
    ::dup2(out_pipe[1], 1);
    ::dup2(err_pipe[1], 2);
    // An inherited write end of in_pipe left open in the child would keep it from ever seeing the
    // end of its own input.
    for (int fd : {in_pipe[0], in_pipe[1], out_pipe[0], out_pipe[1], err_pipe[0], err_pipe[1]}) ::close(fd);
    // The folder changes before execv, so a relative argv[0] is resolved against dir; execv does
    // not search PATH. Status 126 marks a failed chdir and 127 a failed start.
    if (::chdir(dir.c_str()) != 0) ::_exit(126);
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    ::execv(args[0], args.data());
    ::_exit(127);
  }
  ::close(in_pipe[0]);
  ::close(out_pipe[1]);
  ::close(err_pipe[1]);
  std::string input_copy(input);
  // Input is written on its own thread because a child may fill its output pipe before it has read
  // everything; writing first and reading later could block both sides. Closing the pipe
  // afterwards signals end of input, even for empty input.
  std::thread writer([fd = in_pipe[1], input_copy] {
    std::size_t off = 0;
    while (off < input_copy.size()) {
      ssize_t n = ::write(fd, input_copy.data() + off, input_copy.size() - off);
      if (n <= 0) break;
      off += static_cast<std::size_t>(n);
    }
    ::close(fd);
  });
  Result r;
  // Both outputs are drained at once for the same reason. The thread touches only r.err and is
  // joined before r is returned.
  std::thread err_reader([&r, fd = err_pipe[0]] { r.err = drain(fd); });
  r.out = drain(out_pipe[0]);
  err_reader.join();
  writer.join();
  ::close(out_pipe[0]);
  ::close(err_pipe[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  // Death by a signal is reported as in a shell: signal 9 gives 137.
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return r;
}

bool have_perl_xbase() {
  // Loads both modules and runs a trivial script, so a missing module shows up as a nonzero
  // status.
  return std::system("perl -MXBase -MXBase::Index -e 1 >/dev/null 2>&1") == 0;
}

namespace {

std::string perl(const std::string& script, const std::vector<std::string>& args) {
  std::vector<std::string> argv{"/usr/bin/perl", "-MXBase", "-MXBase::Index", "-e", script};
  argv.insert(argv.end(), args.begin(), args.end());
  // No shell is involved, so the dollar signs and quotes in script reach Perl unchanged; args
  // arrive in @ARGV.
  Result r = run_program(argv, fs::current_path(), "");
  if (r.status != 0) throw std::runtime_error("perl failed: " + r.err);
  return r.out;
}

}  // namespace

std::string perl_dbf_rows(const fs::path& dbf) {
  // get_record puts the deletion flag ahead of the fields, so each line starts with it. Records
  // count from 0.
  return perl(
      "$t=XBase->new($ARGV[0]) or die XBase->errstr; for $i (0..$t->last_record)"
      "{@r=$t->get_record($i); print join(\"|\",@r),\"\\n\"}",
      {dbf.string()});
}

std::string perl_ntx_walk(const fs::path& ntx, char type) {
  // Prints record number, tab and key in index order, with the key's trailing blanks removed.
  return perl(
      "$i=XBase::Index->new($ARGV[0],type=>$ARGV[1]) or die XBase::Index->errstr; $i->prepare_select;"
      " while(($k,$r)=$i->fetch){$k=~s/ +$//; print \"$r\\t$k\\n\"}",
      {ntx.string(), std::string(1, type)});
}

// Haversine distance on a sphere of radius 6371 km, with arguments in degrees. From (0, 0) to (90,
// 0), a is 0.5 and the result about 10007.5 km.
double km_between(double lat1, double lon1, double lat2, double lon2) {
  const double r = M_PI / 180;
  const double a = std::pow(std::sin((lat2 - lat1) * r / 2), 2) +
                   std::cos(lat1 * r) * std::cos(lat2 * r) * std::pow(std::sin((lon2 - lon1) * r / 2), 2);
  return 2 * 6371 * std::asin(std::sqrt(a));
}

}  // namespace kestrin::test
