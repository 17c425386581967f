// measure: runs a program and reports its wall time and peak memory.
//   measure RESULT-FILE PROGRAM [ARGUMENTS...]
// The program inherits standard input, output and error and the current
// folder. When it has ended, RESULT-FILE gets one line
//   <wall seconds> <peak resident set in KiB> <exit status>
// (the peak from the kernel's accounting of the child, getrusage's
// ru_maxrss). The exit status of measure is the program's.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fputs("usage: measure RESULT-FILE PROGRAM [ARGUMENTS...]\n", stderr);
    return 2;
  }
  const auto start = std::chrono::steady_clock::now();
  pid_t pid = ::fork();
  if (pid < 0) {
    std::perror("measure: fork");
    return 2;
  }
  if (pid == 0) {
    ::execvp(argv[2], argv + 2);
    std::perror("measure: exec");
    ::_exit(127);
  }
  int status = 0;
  rusage usage{};
  while (::wait4(pid, &status, 0, &usage) < 0) {
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const int code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  std::FILE* out = std::fopen(argv[1], "w");
  if (out == nullptr) {
    std::perror("measure: result file");
    return 2;
  }
  std::fprintf(out, "%.6f %ld %d\n", seconds, usage.ru_maxrss, code);
  std::fclose(out);
  return code;
}
