// Work split over the machine's cores where the result does not depend on
// how it is split: parallel_for(n, grain, f) calls f(begin, end) on
// consecutive pieces [begin, end) of [0, n), each at least `grain` long but
// the last, on the calling thread and on worker threads kept for the
// process, and returns when every piece is done. An exception thrown by a
// piece is thrown again by parallel_for once all are done (the first one).
//
// The pieces must touch disjoint data (or only read shared data); they must
// not call into the error report, the console or the files, which belong to
// the calling thread. Work under `grain` items, or on a machine of one core,
// runs on the calling thread alone, in one piece.
//
// parallel_threads() tells how many threads share the work (the caller and
// the workers): the cores the process may run on, at most kMostThreads.
// A process forked from one that used the workers gets workers of its own
// when it first needs them.
#pragma once

#include <algorithm>
#include <cstddef>
#include <functional>
#include <vector>

namespace kestrin {

inline constexpr unsigned kMostThreads = 16;

unsigned parallel_threads();

void parallel_for(std::size_t n, std::size_t grain, const std::function<void(std::size_t, std::size_t)>& f);

// Sorts v by `less`, which must be a strict total order (no two items
// equal), so that the result is the one order whatever the split: pieces
// sorted side by side, then merged in pairs, round by round, in place.
template <typename T, typename Less>
void parallel_sort(std::vector<T>& v, Less less) {
  constexpr std::size_t kGrain = 16384;
  const std::size_t n = v.size();
  std::size_t pieces = std::min<std::size_t>(parallel_threads(), n / kGrain);
  if (pieces <= 1) {
    std::sort(v.begin(), v.end(), less);
    return;
  }
  std::vector<std::size_t> bounds(pieces + 1);
  for (std::size_t k = 0; k <= pieces; ++k) bounds[k] = n * k / pieces;
  parallel_for(pieces, 1, [&](std::size_t from, std::size_t to) {
    for (std::size_t k = from; k < to; ++k)
      std::sort(v.begin() + static_cast<std::ptrdiff_t>(bounds[k]), v.begin() + static_cast<std::ptrdiff_t>(bounds[k + 1]),
                less);
  });
  // Merged where they are, pair by pair: each merge holds a copy of the
  // shorter of its two pieces only, half the items at most in all.
  while (bounds.size() > 2) {
    const std::size_t pairs = (bounds.size() - 1) / 2;
    parallel_for(pairs, 1, [&](std::size_t from, std::size_t to) {
      for (std::size_t k = from; k < to; ++k) {
        const auto at = [&](std::size_t i) { return v.begin() + static_cast<std::ptrdiff_t>(bounds[i]); };
        std::inplace_merge(at(2 * k), at(2 * k + 1), at(2 * k + 2), less);
      }
    });
    std::vector<std::size_t> merged;
    for (std::size_t i = 0; i < bounds.size(); i += 2) merged.push_back(bounds[i]);
    if (merged.back() != n) merged.push_back(n);
    bounds.swap(merged);
  }
}

}  // namespace kestrin
