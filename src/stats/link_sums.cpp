#include "stats/link_sums.h"

namespace kestrin {

namespace {

// What the seek of one NR text reaches in ti.dbf.
struct Reached {
  Numeric tc;
  bool marked = false;
};

}  // namespace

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
  const FieldLayout& nr_at = links->file().fields()[static_cast<std::size_t>(nr)];
  LinkSums s(static_cast<std::size_t>(city_at.def.width));
  ByteKeys numbers(static_cast<std::size_t>(nr_at.def.width));
  std::vector<Reached> reached;  // by number in numbers
  std::string buffer;
  for (std::uint32_t r = 1; r <= links->reccount(); ++r) {
    const std::string_view record = links->file().record_view(r, buffer);
    const std::string_view name =
        record.substr(static_cast<std::size_t>(city_at.offset), static_cast<std::size_t>(city_at.def.width));
    const std::string_view number =
        record.substr(static_cast<std::size_t>(nr_at.offset), static_cast<std::size_t>(nr_at.def.width));
    for (std::size_t q = 0; q < name.size(); ++q)
      if (static_cast<unsigned char>(name[q]) < ' ') s.unreached_.insert(trim(name.substr(0, q)));
    bool added = false;
    const std::uint32_t c = s.cities_.insert(name, added);
    if (added) s.sums_.emplace_back();
    const std::uint32_t p = numbers.insert(number, added);
    if (added) {
      const std::string vnr(number);  // before the seek: the view may be of the buffer
      areas.select(3);
      areas.seek(Value(vnr));
      reached.push_back({areas.num("TC"), areas.deleted()});
    }
    LinkSum& sum = s.sums_[c];
    sum.tc = sum.tc + reached[p].tc;
    if (reached[p].marked) sum.observed = sum.observed + whole(1);
  }
  areas.select(2);
  return s;
}

LinkSum LinkSums::of(std::string_view vword) const {
  if (vword.size() > cities_.width() || unreached_.find(vword) != unreached_.end()) return LinkSum{};
  std::string padded(vword);
  padded.resize(cities_.width(), ' ');
  const std::uint32_t c = cities_.find(padded);
  return c == ByteKeys::kNone ? LinkSum{} : sums_[c];
}

}  // namespace kestrin
