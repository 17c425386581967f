/*
 * Keeps the key bytes back to back and, apart from them, a table of slots that refer to the keys
 * by number. A lookup probes the slots from the key's hash and compares whole keys; growing
 * rebuilds the slots alone, so numbers stay valid.
 */
#include "stats/byte_keys.h"

#include <cstring>

#include "base/bytes.h"
#include "base/hash_slots.h"
#include "base/parallel.h"

namespace kestrin {

std::uint32_t ByteKeys::find(std::string_view k) const {
  if (k.size() != width_) return kNone;
  const std::uint64_t slot = slots_[probe_slot(slots_, hash_bytes(k), [&](std::uint32_t n) { return key(n) == k; })];
  return slot != 0 ? slot_number(slot) : kNone;
}

std::uint32_t ByteKeys::insert(std::string_view k, bool& added) {
  added = false;
  const std::uint64_t h = hash_bytes(k);
  const std::size_t i = probe_slot(slots_, h, [&](std::uint32_t n) { return key(n) == k; });
  if (slots_[i] != 0) return slot_number(slots_[i]);
  const auto number = static_cast<std::uint32_t>(count_);
  keys_.append(k);
  ++count_;
  added = true;
  // At most half the slots stay taken: with 1024 slots the 513th key makes 1026 > 1024, and the
  // table doubles to 2048.
  if (2 * count_ > slots_.size()) {
    grow();  // places every key again, the new one too
  } else {
    slots_[i] = slot_entry(h, number);
  }
  return number;
}

void ByteKeys::assign_distinct(std::size_t n, const std::function<std::string_view(std::size_t)>& key_of) {
  // Sized before the threads start, so that each copies into its own stretch. key_of is called
  // from several threads, and its views must not point into keys_.
  keys_.resize(n * width_);
  parallel_for(n, 16384, [&](std::size_t from, std::size_t to) {
    for (std::size_t i = from; i < to; ++i) std::memcpy(keys_.data() + i * width_, key_of(i).data(), width_);
  });
  count_ = n;
  slots_.assign(slot_count(n, 1024), 0);
  fill_slots(
      slots_, n, [](std::size_t) { return true; },
      [&](std::size_t i) { return hash_bytes(key(static_cast<std::uint32_t>(i))); },
      [](std::size_t i) { return static_cast<std::uint32_t>(i); });
}

void ByteKeys::grow() {
  std::vector<std::uint64_t> slots(slots_.size() * 2, 0);
  const std::size_t mask = slots.size() - 1;
  for (std::uint32_t n = 0; n < count_; ++n) {
    const std::uint64_t h = hash_bytes(key(n));
    // The keys are distinct, so the first empty slot is taken without comparing bytes.
    std::size_t i = h & mask;
    while (slots[i] != 0) i = (i + 1) & mask;
    slots[i] = slot_entry(h, n);
  }
  slots_.swap(slots);
}

}  // namespace kestrin
