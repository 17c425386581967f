/*
 * Picks the record numbers that pass a predicate, by a plain loop where the table gives no bytes
 * in place, else by fixed pieces that each fill a list of their own, so that threads share no
 * result and need no lock.
 */
#include "stats/record_scan.h"

#include <algorithm>
#include <string_view>

#include "base/parallel.h"

namespace kestrin {

std::vector<std::uint32_t> records_where(Table& table, const std::function<bool(const Record&)>& test) {
  std::vector<std::uint32_t> passed;
  const std::uint32_t n = table.reccount();
  const std::string_view all = table.file().records_in_place();
  if (all.empty()) {
    for (std::uint32_t r = 1; r <= n; ++r)
      if (test(table.record(r))) passed.push_back(r);
    return passed;
  }
  // Pieces tested side by side, joined in record order.
  constexpr std::uint32_t kPiece = 8192;
  const auto length = static_cast<std::size_t>(table.file().record_length());
  std::vector<std::vector<std::uint32_t>> kept((n + kPiece - 1) / kPiece);
  parallel_for(kept.size(), 1, [&](std::size_t from, std::size_t to) {
    for (std::size_t p = from; p < to; ++p) {
      // Record numbers start at 1: with n = 10000 there are two pieces, 1 to 8192 and 8193 to
      // 10000, the last cut at n.
      const std::uint32_t first = static_cast<std::uint32_t>(p) * kPiece + 1;
      const std::uint32_t last = std::min(n, first + (kPiece - 1));
      for (std::uint32_t r = first; r <= last; ++r)
        if (test(Record(all.substr((r - std::size_t{1}) * length, length)))) kept[p].push_back(r);
    }
  });
  table.require_intact(nullptr);
  // Joining by piece index, whichever piece finished first, keeps the numbers ascending; counting
  // first allocates the result once.
  std::size_t total = 0;
  for (const auto& piece : kept) total += piece.size();
  passed.reserve(total);
  for (const auto& piece : kept) passed.insert(passed.end(), piece.begin(), piece.end());
  return passed;
}

}  // namespace kestrin
