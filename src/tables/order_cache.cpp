/*
 * Remembers the record numbers of recent key orders in one list, newest at the front, and drops
 * from the back once their total would pass the budget.
 */
#include "tables/order_cache.h"

#include <utility>

namespace kestrin {

// The expression text is not compared, so two spellings of one field and sign share an entry.
bool OrderCache::same_form(const OrderKey& a, const OrderKey& b) {
  return a.field == b.field && a.offset == b.offset && a.width == b.width && a.decimals == b.decimals &&
         a.numeric == b.numeric && a.negate == b.negate;
}

// The pointer leads into the list and must be used up before the next keep(), which may drop that
// entry.
const std::vector<std::uint32_t>* OrderCache::kept(const std::filesystem::path& table, const OrderKey& key) const {
  for (const Kept& k : kept_)
    if (k.table == table && same_form(k.key, key)) return &k.records;
  return nullptr;
}

void OrderCache::keep(const std::filesystem::path& table, const OrderKey& key,
                      const std::vector<std::uint32_t>& records) {
  if (records.size() > kRecords) return;
  for (auto it = kept_.begin(); it != kept_.end(); ++it) {
    if (it->table == table && same_form(it->key, key)) {
      records_ -= it->records.size();
      kept_.erase(it);
      break;
    }
  }
  while (!kept_.empty() && records_ + records.size() > kRecords) {
    records_ -= kept_.back().records.size();
    kept_.pop_back();
  }
  records_ += records.size();
  kept_.push_front(Kept{table, key, records});
}

}  // namespace kestrin
