// Distinct byte strings of one width, numbered 0, 1, ... in the order they
// are first met, and found again by their bytes: a flat open-addressing
// table, the strings side by side.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace kestrin {

class ByteKeys {
 public:
  static constexpr std::uint32_t kNone = UINT32_MAX;

  explicit ByteKeys(std::size_t width) : width_(width), slots_(1024, 0) {}

  // The number of key, a new one when it was not there (added then true).
  // Precondition: key.size() == width().
  std::uint32_t insert(std::string_view key, bool& added);
  // The number of key, or kNone.
  std::uint32_t find(std::string_view key) const;
  // In place of the keys held: key_of(0..n-1), distinct and each width()
  // bytes, numbered 0..n-1 (as n inserts in that order would number them),
  // placed on the machine's cores.
  void assign_distinct(std::size_t n, const std::function<std::string_view(std::size_t)>& key_of);

  std::size_t width() const { return width_; }
  std::size_t size() const { return count_; }
  // The key of a number below size().
  std::string_view key(std::uint32_t number) const { return std::string_view(keys_).substr(number * width_, width_); }

 private:
  void grow();

  std::size_t width_;
  std::string keys_;                 // key n at n * width_
  std::vector<std::uint64_t> slots_;  // hash tag << 32 | (number + 1); 0 = empty
  std::size_t count_ = 0;
};

}  // namespace kestrin
