// The slots of an open-addressing table of distinct keys, 64 bits each: the
// upper half of the key's hash beside its number + 1 in the lower half (0 =
// an empty slot), found from the slot of the hash's low bits by linear
// probing, the number of slots a power of two. A probe fetches a key only
// where the upper halves agree.
//
// probe_slot() is the look-up; slot_entry() and slot_number() make and read
// an entry.
//
// fill_slots() makes such a table at once for many keys on the machine's
// cores: the slots an entry lands in may differ from run to run, but every
// key is found with the same number, since no two entries are of one key.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "base/parallel.h"

namespace kestrin {

inline constexpr std::uint64_t kSlotTagBits = 0xFFFFFFFF00000000ULL;

inline std::uint64_t slot_entry(std::uint64_t hash, std::uint32_t number) {
  return (hash & kSlotTagBits) | (std::uint64_t{number} + 1);
}

// The number of a slot's entry. Precondition: the slot is not empty.
inline std::uint32_t slot_number(std::uint64_t entry) {
  return static_cast<std::uint32_t>(entry & ~kSlotTagBits) - 1;
}

// The slot where the probe for a key of hash `hash` stops: the one of the
// entry whose number `is_key` accepts (asked only where the upper halves
// of the hashes agree), else the empty slot that ends the probe.
// Precondition: slots holds at least one empty slot.
template <typename IsKey>
std::size_t probe_slot(const std::vector<std::uint64_t>& slots, std::uint64_t hash, IsKey is_key) {
  const std::size_t mask = slots.size() - 1;
  const std::uint64_t tag = hash & kSlotTagBits;
  std::size_t i = hash & mask;
  for (; slots[i] != 0; i = (i + 1) & mask)
    if ((slots[i] & kSlotTagBits) == tag && is_key(slot_number(slots[i]))) break;
  return i;
}

// The smallest power of two, at least `least`, with at least twice as many
// slots as `keys`.
inline std::size_t slot_count(std::size_t keys, std::size_t least) {
  std::size_t slots = least;
  while (slots < 2 * keys) slots *= 2;
  return slots;
}

// Puts into `slots` (zeroed, a power of two, more than the entries) the entry
// of each item i of 0..n-1 that `keeps(i)`: number(i) under hash(i). The keys
// of the items kept must be distinct.
template <typename Keeps, typename Hash, typename Number>
void fill_slots(std::vector<std::uint64_t>& slots, std::size_t n, Keeps keeps, Hash hash, Number number) {
  const std::size_t mask = slots.size() - 1;
  parallel_for(n, 16384, [&](std::size_t from, std::size_t to) {
    for (std::size_t i = from; i < to; ++i) {
      if (!keeps(i)) continue;
      const std::uint64_t h = hash(i);
      const std::uint64_t entry = slot_entry(h, number(i));
      for (std::size_t at = h & mask;; at = (at + 1) & mask) {
        std::atomic_ref<std::uint64_t> slot(slots[at]);
        std::uint64_t empty = 0;
        if (slot.load(std::memory_order_relaxed) == 0 &&
            slot.compare_exchange_strong(empty, entry, std::memory_order_relaxed))
          break;
      }
    }
  });
}

}  // namespace kestrin
