// The orders last built in a run, kept so that an index built again over
// keys that have not changed (the z-test's second pass builds its three
// indexes over the same keys as the first) takes the sorted order instead
// of sorting anew.
//
// Contract:
// - take() gives a copy of a kept order of the same table file and key
//   (field, form and sign) only when the keys just read for the new order
//   are every one the same as those it was built from: the order then is
//   the one a sort would give, and nothing has to tell the cache of changes.
// - keep() keeps a copy of an order right after its build, with its keys.
//   At most kBytes of keys are kept (with their orders, about twice that
//   in memory), the order kept last first; an order over more keys than
//   that is not kept.
#pragma once

#include <cstddef>
#include <deque>
#include <filesystem>
#include <memory>

#include "tables/order.h"

namespace kestrin {

class OrderCache {
 public:
  static constexpr std::size_t kBytes = 32 * 1024 * 1024;

  std::unique_ptr<Order> take(const std::filesystem::path& table, const OrderKey& key, const Order::Keys& keys,
                              const std::filesystem::path& file) const;
  void keep(const std::filesystem::path& table, const Order& built, Order::Keys keys);

 private:
  struct Kept {
    std::filesystem::path table;
    Order::Keys keys;
    std::unique_ptr<Order> order;
  };
  static bool same_form(const OrderKey& a, const OrderKey& b);

  std::deque<Kept> kept_;  // the last kept first
  std::size_t bytes_ = 0;
};

}  // namespace kestrin
