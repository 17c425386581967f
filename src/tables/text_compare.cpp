#include "tables/text_compare.h"

#include <algorithm>
#include <cstddef>

namespace kestrin {

namespace {

// The first position below n where a and b differ, or n.
std::size_t first_difference(std::string_view a, std::string_view b, std::size_t n) {
  std::size_t i = 0;
  while (i < n && a[i] == b[i]) ++i;
  return i;
}

unsigned char byte(char c) { return static_cast<unsigned char>(c); }

}  // namespace

bool text_eq(std::string_view a, std::string_view b) {
  if (b.empty()) return true;
  const std::size_t n = std::min(a.size(), b.size());
  if (first_difference(a, b, n) < n) return false;
  return a.size() >= b.size();
}

bool text_exact(std::string_view a, std::string_view b) { return a == b; }

bool text_gt(std::string_view a, std::string_view b) {
  const std::size_t n = std::min(a.size(), b.size());
  const std::size_t i = first_difference(a, b, n);
  if (i == n) return false;  // one is the start of the other: equal or less
  return byte(a[i]) > byte(b[i]);
}

bool text_contains(std::string_view a, std::string_view b) {
  // An empty text is no run of characters, so it occurs nowhere.
  if (a.empty()) return false;
  return b.find(a) != std::string_view::npos;
}

}  // namespace kestrin
