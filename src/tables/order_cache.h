// The orders last built in a run, kept as their record numbers in key order,
// so that an index built again over keys whose order has not changed (the
// z-test's second pass builds its three indexes over the same keys as the
// first) takes that order instead of sorting anew. Order checks that the
// order kept still sorts the keys just read (tables/order.h), so nothing has
// to tell the cache of changes.
//
// Contract:
// - kept() gives the record numbers of the order last kept for the same
//   table file and a key of the same field, form and sign; nullptr when
//   there is none.
// - keep() keeps an order's record numbers right after its build (4 bytes
//   a record), replacing the one of the same table and key form; at most
//   kRecords record numbers are kept, the order kept last first.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <vector>

#include "tables/order.h"

namespace kestrin {

class OrderCache {
 public:
  static constexpr std::size_t kRecords = 16 * 1024 * 1024;

  const std::vector<std::uint32_t>* kept(const std::filesystem::path& table, const OrderKey& key) const;
  void keep(const std::filesystem::path& table, const OrderKey& key, const std::vector<std::uint32_t>& records);

 private:
  struct Kept {
    std::filesystem::path table;
    OrderKey key;
    std::vector<std::uint32_t> records;
  };
  static bool same_form(const OrderKey& a, const OrderKey& b);

  std::deque<Kept> kept_;  // the last kept first
  std::size_t records_ = 0;
};

}  // namespace kestrin
