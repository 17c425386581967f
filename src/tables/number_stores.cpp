#include "tables/number_stores.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <utility>

#include "base/parallel.h"

namespace kestrin {

namespace {

constexpr std::size_t kMostFields = 8;

}  // namespace

void store_numbers(Table& table, std::span<const FieldRef> fields, std::span<const std::uint32_t> records,
                   const std::function<void(std::size_t k, Numeric* out)>& values, const char* routine) {
  const std::size_t nf = fields.size();
  if (nf == 0 || records.empty()) return;
  // A record the slow way: moved to, stored by the table layer.
  const auto one_by_one = [&](std::size_t k) {
    std::array<Numeric, kMostFields> v;
    values(k, v.data());
    std::array<std::pair<FieldRef, Numeric>, kMostFields> pairs;
    for (std::size_t i = 0; i < nf; ++i) pairs[i] = {fields[i], v[i]};
    table.go_to(records[k]);
    table.store(std::span(pairs.data(), nf), routine);
  };
  const std::string_view all = table.file().records_in_place();
  bool numeric = nf <= kMostFields;
  for (const FieldRef& f : fields) numeric = numeric && f.numeric();
  if (all.empty() || !numeric) {
    for (std::size_t k = 0; k < records.size(); ++k) one_by_one(k);
    return;
  }
  std::size_t lo = static_cast<std::size_t>(fields[0].offset);
  std::size_t hi = 0;
  for (const FieldRef& f : fields) {
    lo = std::min(lo, static_cast<std::size_t>(f.offset));
    hi = std::max(hi, static_cast<std::size_t>(f.offset + f.width));
  }
  const std::size_t span = hi - lo;
  const auto length = static_cast<std::size_t>(table.file().record_length());
  std::vector<char> laid(records.size() * span);
  std::vector<std::uint8_t> fits(records.size(), 0);
  parallel_for(records.size(), 2048, [&](std::size_t from, std::size_t to) {
    std::array<Numeric, kMostFields> v;
    for (std::size_t k = from; k < to; ++k) {
      char* out = laid.data() + k * span;
      std::memcpy(out, all.data() + (records[k] - 1) * length + lo, span);
      values(k, v.data());
      bool ok = true;
      for (std::size_t i = 0; i < nf && ok; ++i)
        ok = layout_to(v[i], fields[i].width, fields[i].decimals, out + (fields[i].offset - lo));
      fits[k] = ok ? 1 : 0;
    }
  });
  table.require_intact(routine);
  // The layout read the records, which maps their pages for reading: a
  // first write to each such page then costs a fault of its own, with the
  // file system's work for the whole block of the file it lies in. Let go
  // of first, each page is faulted in writable at its first write, its
  // block's neighbours with it.
  const auto [least, most] = std::minmax_element(records.begin(), records.end());
  table.file().let_go_of_pages((*least - std::size_t{1}) * length, (*most - *least + std::size_t{1}) * length);
  for (std::size_t k = 0; k < records.size(); ++k) {
    if (fits[k])
      table.write_span_at(records[k], static_cast<int>(lo), std::string_view(laid.data() + k * span, span), routine);
    else
      one_by_one(k);
  }
}

}  // namespace kestrin
