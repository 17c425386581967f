#include "tables/order_cache.h"

#include <utility>

namespace kestrin {

bool OrderCache::same_form(const OrderKey& a, const OrderKey& b) {
  return a.field == b.field && a.offset == b.offset && a.width == b.width && a.decimals == b.decimals &&
         a.numeric == b.numeric && a.negate == b.negate;
}

std::unique_ptr<Order> OrderCache::take(const std::filesystem::path& table, const OrderKey& key,
                                        const Order::Keys& keys, const std::filesystem::path& file) const {
  for (const Kept& k : kept_)
    if (k.table == table && same_form(k.order->key(), key) && k.keys == keys) return k.order->copy_as(key, file);
  return nullptr;
}

void OrderCache::keep(const std::filesystem::path& table, const Order& built, Order::Keys keys) {
  const std::size_t bytes = keys.bytes();
  if (bytes > kBytes) return;
  // One order kept per table and key form: the older one goes.
  for (auto it = kept_.begin(); it != kept_.end(); ++it) {
    if (it->table == table && same_form(it->order->key(), built.key())) {
      bytes_ -= it->keys.bytes();
      kept_.erase(it);
      break;
    }
  }
  while (!kept_.empty() && bytes_ + bytes > kBytes) {
    bytes_ -= kept_.back().keys.bytes();
    kept_.pop_back();
  }
  bytes_ += bytes;
  kept_.push_front(Kept{table, std::move(keys), built.copy_as(built.key(), built.file())});
}

}  // namespace kestrin
