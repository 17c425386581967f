#include "base/permute.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <vector>

#include "base/parallel.h"

namespace kestrin {

namespace {

// The bytes of the items of one block at most: well within a core's cache.
constexpr std::size_t kBlockBytes = std::size_t{256} << 10;

// Each cycle of places among [from, to) followed once, an item in hand.
void order_block(char* items, std::size_t size, std::uint32_t* to, std::size_t from, std::size_t end) {
  std::vector<char> buffers(2 * size);
  for (std::size_t start = from; start < end; ++start) {
    if (to[start] == start) continue;
    char* hand = buffers.data();
    char* spare = hand + size;
    std::memcpy(hand, items + start * size, size);
    std::uint32_t hand_to = to[start];
    to[start] = static_cast<std::uint32_t>(start);
    for (;;) {
      const std::size_t j = hand_to;
      if (j == start) {
        std::memcpy(items + j * size, hand, size);
        break;
      }
      std::memcpy(spare, items + j * size, size);
      std::memcpy(items + j * size, hand, size);
      hand_to = to[j];
      to[j] = static_cast<std::uint32_t>(j);
      std::swap(hand, spare);
    }
  }
}

}  // namespace

void move_to_places(char* items, std::size_t size, std::uint32_t* to, std::size_t n) {
  if (n == 0 || size == 0) return;
  // Items per block: a power of two, so that the block of a place is a
  // shift of it (a division at every step was most of the moves' time).
  const auto shift = static_cast<unsigned>(std::bit_width(std::max<std::size_t>(1, kBlockBytes / size)) - 1);
  const std::size_t per_block = std::size_t{1} << shift;
  const auto block_of = [shift](std::size_t place) { return place >> shift; };
  const std::size_t blocks = (n + per_block - 1) / per_block;
  if (blocks > 1) {
    // next[b]: the first place of block b that may not yet hold one of its
    // items (every place before it does).
    std::vector<std::size_t> next(blocks);
    for (std::size_t b = 0; b < blocks; ++b) next[b] = b * per_block;
    const auto end_of = [&](std::size_t b) { return std::min(n, (b + 1) * per_block); };
    std::vector<char> buffers(2 * size);
    for (std::size_t b = 0; b < blocks; ++b) {
      for (std::size_t& i = next[b]; i < end_of(b); ++i) {
        if (block_of(to[i]) == b) continue;
        // The item at i in hand; each item met goes to the next free place
        // of its block, until one of block b's fills the hole at i.
        char* hand = buffers.data();
        char* spare = hand + size;
        std::memcpy(hand, items + i * size, size);
        std::uint32_t hand_to = to[i];
        for (std::size_t t = block_of(hand_to); t != b; t = block_of(hand_to)) {
          std::size_t& j = next[t];
          while (block_of(to[j]) == t) ++j;
          __builtin_prefetch(items + std::min(j + 4, n - 1) * size, 1);
          std::memcpy(spare, items + j * size, size);
          std::memcpy(items + j * size, hand, size);
          std::swap(hand_to, to[j]);
          std::swap(hand, spare);
          ++j;
        }
        std::memcpy(items + i * size, hand, size);
        to[i] = hand_to;
      }
    }
  }
  parallel_for(blocks, 1, [&](std::size_t from, std::size_t end) {
    for (std::size_t b = from; b < end; ++b) order_block(items, size, to, b * per_block, std::min(n, (b + 1) * per_block));
  });
}

}  // namespace kestrin
