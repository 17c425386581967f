/*
 * Turns the gathered links into one LocationCount per location. Each pass packs two numbers into a
 * 64-bit key, sorts the keys and walks the runs of equal ones. The patents' link totals must be
 * final before the call, since the shares are built from them. The ordering by name comes last,
 * because the passes index counts by location number.
 */
#include "import/location_counts.h"

#include <algorithm>
#include <numeric>

#include "import/fractional_count.h"

namespace kestrin::import {

namespace {

// The high half decides the order and the low half breaks ties, so after sorting all keys of one
// location stand together.
std::uint64_t key(std::uint32_t high, std::uint32_t low) {
  return static_cast<std::uint64_t>(high) << 32 | low;
}
std::uint32_t high(std::uint64_t k) {
  return static_cast<std::uint32_t>(k >> 32);
}
std::uint32_t low(std::uint64_t k) {
  return static_cast<std::uint32_t>(k);
}

}  // namespace

std::vector<LocationCount> count_locations(const PatentLinks& data) {
  const std::vector<std::string>& names = data.locations();
  const std::vector<Link>& links = data.links();
  const std::vector<Patent>& patents = data.patents();
  std::vector<LocationCount> counts(names.size());
  for (std::uint32_t i = 0; i < counts.size(); ++i) counts[i].location = i;

  // Shares: (location, links of the patent) with their number of links.
  std::vector<std::uint64_t> keys;
  keys.reserve(links.size());
  for (const Link& l : links) keys.push_back(key(l.location, patents[l.patent].links));
  std::sort(keys.begin(), keys.end());
  std::vector<Share> shares;
  for (std::size_t i = 0; i < keys.size();) {
    const std::uint32_t loc = high(keys[i]);
    shares.clear();
    while (i < keys.size() && high(keys[i]) == loc) {
      // Example: location 3 with links from patents that have 2, 2 and 5 links gives the keys
      // (3,2), (3,2), (3,5): the shares are {2, 2} and {5, 1}, and links grows by 2, then by 1.
      std::size_t j = i;
      while (j < keys.size() && keys[j] == keys[i]) ++j;
      shares.push_back(Share{low(keys[i]), j - i});
      counts[loc].links += j - i;
      i = j;
    }
    counts[loc].fractional = fractional_count(shares);
  }

  // Distinct patents of each location.
  keys.clear();
  for (const Link& l : links) keys.push_back(key(l.location, l.patent));
  std::sort(keys.begin(), keys.end());
  for (std::size_t i = 0; i < keys.size(); ++i)
    if (i == 0 || keys[i] != keys[i - 1]) ++counts[high(keys[i])].patents;

  // The most frequent pair of each location, the first met among equals:
  // (location, pair) keys with the link's place in the file.
  std::vector<std::pair<std::uint64_t, std::uint32_t>> pairs;
  for (std::uint32_t n = 0; n < links.size(); ++n)
    if (links[n].pair != kNoPair) pairs.emplace_back(key(links[n].location, links[n].pair), n);
  std::sort(pairs.begin(), pairs.end());
  std::vector<std::uint64_t> best_count(names.size(), 0);
  std::vector<std::uint32_t> best_first(names.size(), UINT32_MAX);
  for (std::size_t i = 0; i < pairs.size();) {
    std::size_t j = i;
    while (j < pairs.size() && pairs[j].first == pairs[i].first) ++j;
    const std::uint32_t loc = high(pairs[i].first);
    const std::uint64_t n = j - i;
    const std::uint32_t first = pairs[i].second;  // sorted: the smallest place
    // Runs come in order of pair number, not of place in the file. With pair 7 at places 0 and 2
    // and pair 4 at places 1 and 3, pair 4 is taken first, then pair 7 replaces it: equal count,
    // smaller place.
    if (n > best_count[loc] || (n == best_count[loc] && first < best_first[loc])) {
      best_count[loc] = n;
      best_first[loc] = first;
      counts[loc].pair = low(pairs[i].first);
    }
    i = j;
  }

  std::sort(counts.begin(), counts.end(), [&](const LocationCount& a, const LocationCount& b) {
    return names[a.location] < names[b.location];
  });
  return counts;
}

}  // namespace kestrin::import
