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
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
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
void parallel_sort(T* v, std::size_t n, Less less) {
  constexpr std::size_t kGrain = 16384;
  std::size_t pieces = std::min<std::size_t>(parallel_threads(), n / kGrain);
  if (pieces <= 1) {
    std::sort(v, v + n, less);
    return;
  }
  std::vector<std::size_t> bounds(pieces + 1);
  for (std::size_t k = 0; k <= pieces; ++k) bounds[k] = n * k / pieces;
  parallel_for(pieces, 1, [&](std::size_t from, std::size_t to) {
    for (std::size_t k = from; k < to; ++k)
      std::sort(v + bounds[k], v + bounds[k + 1], less);
  });
  // Merged where they are, pair by pair: each merge holds a copy of the
  // shorter of its two pieces only, half the items at most in all.
  while (bounds.size() > 2) {
    const std::size_t pairs = (bounds.size() - 1) / 2;
    parallel_for(pairs, 1, [&](std::size_t from, std::size_t to) {
      for (std::size_t k = from; k < to; ++k) {
        const auto at = [&](std::size_t i) { return v + bounds[i]; };
        std::inplace_merge(at(2 * k), at(2 * k + 1), at(2 * k + 2), less);
      }
    });
    std::vector<std::size_t> merged;
    for (std::size_t i = 0; i < bounds.size(); i += 2) merged.push_back(bounds[i]);
    if (merged.back() != n) merged.push_back(n);
    bounds.swap(merged);
  }
}

template <typename T, typename Less>
void parallel_sort(std::vector<T>& v, Less less) {
  parallel_sort(v.data(), v.size(), less);
}

// Makes the items make(0)..make(n-1) and puts them into out[0..n) sorted by
// `less`, a strict total order: the result is std::sort's. `split(i)` is a
// number (an integer or a floating value, never NaN) that orders the items
// coarsely: less(make(i), make(j)) implies !(split(j) < split(i)). The
// split values of a sample cut [0, n) into ranges of about equal size;
// each item is made straight into the range of its split value (no copy of
// the items), and the ranges are sorted side by side. Few items, one core
// or a split value that is NaN: made in order and sorted by parallel_sort.
template <typename T, typename Split, typename Make, typename Less>
void parallel_sort_made(T* out, std::size_t n, Split split, Make make, Less less) {
  using S = decltype(split(std::size_t{0}));
  constexpr std::size_t kAtLeast = 65536;
  constexpr std::size_t kRanges = 256;
  constexpr std::size_t kSample = 8 * kRanges;
  const std::size_t pieces = std::max<std::size_t>(1, std::min<std::size_t>(parallel_threads(), n / 16384));
  const auto in_order = [&] {
    parallel_for(n, 16384, [&](std::size_t from, std::size_t to) {
      for (std::size_t i = from; i < to; ++i) out[i] = make(i);
    });
    parallel_sort(out, n, less);
  };
  if (n < kAtLeast) return in_order();
  std::vector<S> sample(kSample);
  for (std::size_t k = 0; k < kSample; ++k) {
    sample[k] = split(n / kSample * k + n % kSample * k / kSample);
    if (sample[k] != sample[k]) return in_order();  // NaN
  }
  std::sort(sample.begin(), sample.end());
  // A value goes to the range of the number of bounds not above it,
  // counted without branches (ranges between equal bounds stay empty).
  std::array<S, kRanges - 1> bounds;
  for (std::size_t r = 1; r < kRanges; ++r) bounds[r - 1] = sample[r * kSample / kRanges];
  const auto range_of_value = [&](S v) {
    std::size_t r = 0;
    for (std::size_t step = kRanges / 2; step > 0; step /= 2) r += static_cast<std::size_t>(!(v < bounds[r + step - 1])) * step;
    return r;
  };
  constexpr std::size_t ranges = kRanges;
  std::vector<std::uint8_t> range_of(n);
  std::vector<std::size_t> counts(pieces * ranges, 0);  // [piece][range], then where each begins
  const auto piece_from = [&](std::size_t k) { return n * k / pieces; };
  std::atomic<bool> no_value{false};
  parallel_for(pieces, 1, [&](std::size_t first, std::size_t last) {
    for (std::size_t k = first; k < last; ++k) {
      std::size_t* count = counts.data() + k * ranges;
      for (std::size_t i = piece_from(k); i < piece_from(k + 1); ++i) {
        const S v = split(i);
        if (v != v) no_value.store(true, std::memory_order_relaxed);
        const std::size_t r = range_of_value(v);
        range_of[i] = static_cast<std::uint8_t>(r);
        ++count[r];
      }
    }
  });
  if (no_value.load()) return in_order();
  std::vector<std::size_t> starts(ranges + 1, 0);
  std::size_t at = 0;
  for (std::size_t r = 0; r < ranges; ++r) {
    starts[r] = at;
    for (std::size_t k = 0; k < pieces; ++k) {
      const std::size_t c = counts[k * ranges + r];
      counts[k * ranges + r] = at;
      at += c;
    }
  }
  starts[ranges] = n;
  parallel_for(pieces, 1, [&](std::size_t first, std::size_t last) {
    for (std::size_t k = first; k < last; ++k) {
      std::size_t* next = counts.data() + k * ranges;
      for (std::size_t i = piece_from(k); i < piece_from(k + 1); ++i) out[next[range_of[i]]++] = make(i);
    }
  });
  parallel_for(ranges, 1, [&](std::size_t first, std::size_t last) {
    for (std::size_t r = first; r < last; ++r)
      if (!std::is_sorted(out + starts[r], out + starts[r + 1], less))  // of one value, made in order
        std::sort(out + starts[r], out + starts[r + 1], less);
  });
}

}  // namespace kestrin
