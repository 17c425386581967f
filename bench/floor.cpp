// floor: the time the disk needs for a run's output, written the fastest way.
//   floor FOLDER SIZE...
// Writes FOLDER/floor-1, FOLDER/floor-2, ... holding SIZE bytes each, every
// file with one open, one write of all its bytes and one close (no fsync,
// like the run), and prints the seconds that took. The bytes are prepared
// before the clock starts.
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fputs("usage: floor FOLDER SIZE...\n", stderr);
    return 2;
  }
  std::vector<std::size_t> sizes;
  std::size_t largest = 0;
  for (int i = 2; i < argc; ++i) {
    sizes.push_back(std::strtoull(argv[i], nullptr, 10));
    if (sizes.back() > largest) largest = sizes.back();
  }
  std::string bytes(largest, 'x');  // touched here, not on the clock
  const auto start = std::chrono::steady_clock::now();
  for (std::size_t i = 0; i < sizes.size(); ++i) {
    std::string path = std::string(argv[1]) + "/floor-" + std::to_string(i + 1);
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
      std::perror(path.c_str());
      return 1;
    }
    std::size_t done = 0;
    while (done < sizes[i]) {  // one call, unless the kernel writes less
      ssize_t n = ::write(fd, bytes.data() + done, sizes[i] - done);
      if (n <= 0) {
        std::perror(path.c_str());
        return 1;
      }
      done += static_cast<std::size_t>(n);
    }
    ::close(fd);
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("%.6f\n", seconds);
  return 0;
}
