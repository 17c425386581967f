// Work split over the cores: every item done once, a piece's failure
// thrown to the caller, and sorts whose result is that of one thread,
// whatever the number of pieces or ranges.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <limits>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "base/parallel.h"

namespace kestrin {
namespace {

TEST(ParallelFor, DoesEveryItemOnceForSizesAroundTheGrain) {
  for (const std::size_t n : {0u, 1u, 999u, 1000u, 1001u, 64000u, 100003u}) {
    std::vector<std::atomic<int>> done(n);
    parallel_for(n, 1000, [&](std::size_t from, std::size_t to) {
      ASSERT_LE(from, to);
      ASSERT_LE(to, n);
      for (std::size_t i = from; i < to; ++i) done[i].fetch_add(1);
    });
    for (std::size_t i = 0; i < n; ++i) ASSERT_EQ(done[i].load(), 1) << "n " << n << " item " << i;
  }
}

TEST(ParallelFor, APieceThatThrowsIsThrownToTheCallerAfterTheRest) {
  const std::size_t n = 80000;
  std::atomic<std::size_t> items{0};
  EXPECT_THROW(parallel_for(n, 1000,
                            [&](std::size_t from, std::size_t to) {
                              items.fetch_add(to - from);
                              if (from == 0) throw std::runtime_error("first piece");
                            }),
               std::runtime_error);
  EXPECT_EQ(items.load(), n);  // every piece ran
  // The workers take the next job as before.
  std::atomic<std::size_t> again{0};
  parallel_for(n, 1000, [&](std::size_t from, std::size_t to) { again.fetch_add(to - from); });
  EXPECT_EQ(again.load(), n);
}

TEST(ParallelFor, APieceMaySplitItsOwnWorkWhichThenRunsInIt) {
  std::atomic<std::size_t> items{0};
  parallel_for(40000, 1000, [&](std::size_t from, std::size_t to) {
    parallel_for(to - from, 10, [&](std::size_t a, std::size_t b) { items.fetch_add(b - a); });
  });
  EXPECT_EQ(items.load(), 40000u);
}

// Jobs one right after another, and after pauses long enough for the
// workers to fall asleep, from two calling threads at once: every item of
// every job done once, and no piece of a job running once its call has
// returned (a late worker taking a piece of a job that ended, or of the
// next one, would be seen by the job it landed in).
TEST(ParallelFor, JobsBackToBackNeverShareOrOutliveTheirPieces) {
  const auto caller = [](unsigned seed, std::atomic<int>& faults) {
    std::mt19937 random(seed);
    std::atomic<std::uint64_t> current{0};
    for (std::uint64_t round = 1; round <= 600; ++round) {
      const std::size_t n = 1 + random() % 5000;
      std::vector<std::atomic<int>> done(n);
      current.store(round);
      parallel_for(n, 1 + random() % 400, [&](std::size_t from, std::size_t to) {
        if (current.load() != round) faults.fetch_add(1);
        for (std::size_t i = from; i < to; ++i) done[i].fetch_add(1);
      });
      current.store(0);  // the job has returned: a piece seen from now on is a fault
      for (std::size_t i = 0; i < n; ++i)
        if (done[i].load() != 1) faults.fetch_add(1);
      if (round % 100 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(2));  // workers go to sleep
    }
  };
  std::atomic<int> faults{0};
  std::thread other([&] { caller(2, faults); });
  caller(1, faults);
  other.join();
  EXPECT_EQ(faults.load(), 0);
}

#if !defined(__SANITIZE_ADDRESS__)  // the sanitizer's shadow memory exceeds any address limit
// Under an address-space limit with room for only a few thread stacks, the
// workers that cannot be started are done without: every item is still
// done, and the call returns (it once hung as the half-built pool went).
TEST(ParallelFor, WorkersThatCannotStartAreDoneWithout) {
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::alarm(10);  // a hang ends the child, and the test fails
    long pages = 0;
    if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
      if (std::fscanf(statm, "%ld", &pages) != 1) pages = 0;
      std::fclose(statm);
    }
    const rlim_t room = static_cast<rlim_t>(pages) * static_cast<rlim_t>(::sysconf(_SC_PAGESIZE)) + (20u << 20);
    const struct rlimit limit{room, room};
    if (pages == 0 || ::setrlimit(RLIMIT_AS, &limit) != 0) ::_exit(3);
    std::atomic<std::size_t> items{0};
    parallel_for(100000, 1000, [&](std::size_t from, std::size_t to) { items.fetch_add(to - from); });
    ::_exit(items.load() == 100000 ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
  EXPECT_EQ(WEXITSTATUS(status), 0);
}
#endif

TEST(ParallelSort, GivesTheOrderOfOneSortForEverySize) {
  std::mt19937 random(20);
  struct Item {
    std::uint32_t key;
    std::uint32_t index;
  };
  const auto less = [](const Item& a, const Item& b) { return a.key != b.key ? a.key < b.key : a.index < b.index; };
  // Sizes below the piece size, at a few pieces, and odd counts of pieces;
  // keys with many equal ones, so that the index decides.
  for (const std::size_t n : {0u, 5u, 16383u, 16384u * 2 + 1, 16384u * 3 + 7, 16384u * 5, 300001u}) {
    std::vector<Item> items(n);
    for (std::size_t i = 0; i < n; ++i) items[i] = {static_cast<std::uint32_t>(random() % 1000), static_cast<std::uint32_t>(i)};
    std::shuffle(items.begin(), items.end(), random);
    std::vector<Item> expected = items;
    std::sort(expected.begin(), expected.end(), less);
    parallel_sort(items, less);
    ASSERT_EQ(items.size(), n);
    for (std::size_t i = 0; i < n; ++i) {
      ASSERT_EQ(items[i].key, expected[i].key) << "n " << n << " at " << i;
      ASSERT_EQ(items[i].index, expected[i].index) << "n " << n << " at " << i;
    }
  }
}

// Made into the ranges of a sample's split values and sorted there: the
// order of one sort of the items, whatever the split values look like.
TEST(ParallelSortMade, GivesTheOrderOfOneSortWhateverTheSplitValues) {
  struct Item {
    double key;
    std::uint32_t index;
  };
  const auto less = [](const Item& a, const Item& b) { return a.key != b.key ? a.key < b.key : a.index < b.index; };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    const char* what;
    std::function<double(std::size_t, std::mt19937&)> key;  // of item i
    std::function<double(std::size_t, double)> split;         // of item i with that key
  };
  const std::vector<Case> cases = {
      {"many equal keys", [](std::size_t, std::mt19937& r) { return static_cast<double>(r() % 1000); },
       [](std::size_t, double k) { return k; }},
      {"split coarser than the key", [](std::size_t, std::mt19937& r) { return static_cast<double>(r() % 1000000); },
       [](std::size_t, double k) { return std::floor(k / 5000); }},
      {"one split value", [](std::size_t, std::mt19937& r) { return static_cast<double>(r() % 7); },
       [](std::size_t, double) { return 1.0; }},
      {"one key, in order", [](std::size_t, std::mt19937&) { return 3.0; }, [](std::size_t, double k) { return k; }},
      {"keys descending", [](std::size_t i, std::mt19937&) { return -static_cast<double>(i); },
       [](std::size_t, double k) { return k; }},
      {"zero of both signs", [](std::size_t i, std::mt19937& r) { return i % 2 ? 0.0 : (r() % 3 ? -0.0 : -1.0); },
       [](std::size_t, double k) { return k; }},
      {"a split value in the sample is NaN", [](std::size_t, std::mt19937& r) { return static_cast<double>(r() % 50); },
       [nan](std::size_t i, double k) { return i == 0 ? nan : k; }},
      {"a split value outside the sample is NaN",
       [](std::size_t, std::mt19937& r) { return static_cast<double>(r() % 50); },
       [nan](std::size_t i, double k) { return i == 1 ? nan : k; }},
  };
  for (const Case& c : cases) {
    for (const std::size_t n : {0u, 5u, 65535u, 65536u, 16384u * 7 + 3, 300001u}) {
      SCOPED_TRACE(std::string(c.what) + ", " + std::to_string(n) + " items");
      std::mt19937 random(static_cast<unsigned>(n));
      std::vector<double> keys(n);
      for (std::size_t i = 0; i < n; ++i) keys[i] = c.key(i, random);
      std::vector<Item> expected(n);
      for (std::size_t i = 0; i < n; ++i) expected[i] = {keys[i], static_cast<std::uint32_t>(i)};
      std::sort(expected.begin(), expected.end(), less);
      std::vector<Item> items(n, Item{nan, UINT32_MAX});
      parallel_sort_made(
          items.data(), n, [&](std::size_t i) { return c.split(i, keys[i]); },
          [&](std::size_t i) { return Item{keys[i], static_cast<std::uint32_t>(i)}; }, less);
      for (std::size_t i = 0; i < n; ++i) {
        ASSERT_EQ(items[i].index, expected[i].index) << "at " << i;
        ASSERT_EQ(std::signbit(items[i].key), std::signbit(expected[i].key)) << "at " << i;
      }
    }
  }
}

}  // namespace
}  // namespace kestrin
