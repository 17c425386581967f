#include "stats/link_sums.h"

namespace kestrin {

std::optional<LinkSums> LinkSums::gather(WorkAreas& areas) {
  Table* links = areas.table(2);
  Table* patents = areas.table(3);
  if (links == nullptr || patents == nullptr || links->has_filter()) return std::nullopt;
  const int city = links->field_index("CITY");
  const int nr = links->field_index("NR");
  const int tc = patents->field_index("TC");
  if (city < 0 || nr < 0 || tc < 0) return std::nullopt;
  if (links->field(city).type != 'C' || links->field(nr).type != 'C' || !patents->is_numeric(tc)) return std::nullopt;
  const Order* order = links->order();
  if (order == nullptr || order->key().field != city || order->key().numeric ||
      order->key().key_length() != links->field(city).width)
    return std::nullopt;

  const FieldLayout& city_at = links->file().fields()[static_cast<std::size_t>(city)];
  LinkSums s(static_cast<std::size_t>(city_at.def.width), static_cast<std::size_t>(links->field(nr).width));
  s.nr_field_ = nr;
  const std::uint32_t records = links->reccount();
  std::vector<std::uint32_t> city_of(records + 1, 0);
  std::string buffer;
  for (std::uint32_t r = 1; r <= records; ++r) {
    const std::string_view name = links->file().record_view(r, buffer).substr(
        static_cast<std::size_t>(city_at.offset), static_cast<std::size_t>(city_at.def.width));
    for (std::size_t q = 0; q < name.size(); ++q)
      if (static_cast<unsigned char>(name[q]) < ' ') s.unreached_.insert(trim(name.substr(0, q)));
    bool added = false;
    city_of[r] = s.cities_.insert(name, added);
  }
  // The links of each city side by side, in record order.
  s.start_.assign(s.cities_.size() + 1, 0);
  for (std::uint32_t r = 1; r <= records; ++r) ++s.start_[city_of[r] + 1];
  for (std::size_t c = 1; c < s.start_.size(); ++c) s.start_[c] += s.start_[c - 1];
  s.links_.resize(records);
  std::vector<std::uint32_t> next(s.start_.begin(), s.start_.end() - 1);
  for (std::uint32_t r = 1; r <= records; ++r) s.links_[next[city_of[r]]++] = r;
  s.sums_.resize(s.cities_.size());
  return s;
}

const LinkSums::Reached& LinkSums::reach(WorkAreas& areas, std::string_view vnr) {
  bool added = false;
  const std::uint32_t p = numbers_.insert(vnr, added);
  if (added) {
    const int current = areas.current();
    areas.select(3);
    areas.seek(Value(std::string(vnr)));
    reached_.push_back({areas.num("TC"), areas.deleted()});
    areas.select(current);
  }
  return reached_[p];
}

LinkSum LinkSums::of(WorkAreas& areas, std::string_view vword) {
  if (vword.size() > cities_.width() || unreached_.find(vword) != unreached_.end()) return LinkSum{};
  std::string padded(vword);
  padded.resize(cities_.width(), ' ');
  const std::uint32_t c = cities_.find(padded);
  if (c == ByteKeys::kNone) return LinkSum{};
  if (!sums_[c]) {
    Table* links = areas.table(2);
    LinkSum sum;
    std::string buffer;
    for (std::uint32_t k = start_[c]; k < start_[c + 1]; ++k) {
      const std::string vnr(links->file().record_view(links_[k], buffer).substr(
          static_cast<std::size_t>(links->file().fields()[static_cast<std::size_t>(nr_field_)].offset),
          static_cast<std::size_t>(links->field(nr_field_).width)));
      const Reached& patent = reach(areas, vnr);
      sum.tc = sum.tc + patent.tc;
      if (patent.marked) sum.observed = sum.observed + whole(1);
    }
    sums_[c] = sum;
  }
  return *sums_[c];
}

}  // namespace kestrin
