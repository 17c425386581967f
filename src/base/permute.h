// Items moved to their places where they are: move_to_places(items, size,
// to, n) takes the n items of `size` bytes side by side at `items` and moves
// the one at i to place to[i] (`to` holds each of 0..n-1 once), holding no
// copy of them. `to` is used up: on return to[i] == i.
//
// The moves are made in two passes that each touch memory in few places at
// a time: first every item is moved into the block of places its own lies
// in (blocks that fit a core's cache, filled from their start, as a
// partition by block), then the blocks are put in order, side by side on
// the cores. A walk of the cycles across the whole array would miss the
// cache at every step.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kestrin {

void move_to_places(char* items, std::size_t size, std::uint32_t* to, std::size_t n);

}  // namespace kestrin
