#include "stats/link_sums.h"

#include <cstring>

#include "base/bytes.h"

namespace kestrin {

namespace {

// Whether a byte of s is below the blank, eight bytes at a time.
bool has_low_byte(std::string_view s) {
  std::size_t i = 0;
  for (; i + 8 <= s.size(); i += 8) {
    std::uint64_t w = 0;
    std::memcpy(&w, s.data() + i, 8);
    if (has_byte_below(w, ' ')) return true;
  }
  for (; i < s.size(); ++i)
    if (static_cast<unsigned char>(s[i]) < ' ') return true;
  return false;
}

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
  LinkSums s(static_cast<std::size_t>(city_at.def.width), static_cast<std::size_t>(nr_at.def.width));
  const std::uint32_t records = links->reccount();
  s.city_of_.assign(records + 1, 0);
  s.number_of_.assign(records + 1, 0);
  const auto note_low_bytes = [&s](std::string_view name) {
    if (has_low_byte(name))
      for (std::size_t q = 0; q < name.size(); ++q)
        if (static_cast<unsigned char>(name[q]) < ' ') s.unreached_.insert(trim(name.substr(0, q)));
  };
  // The cities as numbered runs of equal keys in city.ntx, when it holds
  // every record; else by their texts.
  const bool by_order = order->size() == records;
  if (by_order) {
    std::uint32_t c = 0;
    for (std::uint32_t p = 0; p < records; ++p) {
      const std::string_view name = order->key_at(p);
      if (p == 0 || name != order->key_at(p - 1)) {
        bool added = false;
        c = s.cities_.insert(name, added);  // each run a new key
        note_low_bytes(name);
      }
      s.city_of_[order->recno_at(p)] = c;
    }
  }
  std::string buffer;
  for (std::uint32_t r = 1; r <= records; ++r) {
    const std::string_view record = links->file().record_view(r, buffer);
    bool added = false;
    if (!by_order) {
      const std::string_view name =
          record.substr(static_cast<std::size_t>(city_at.offset), static_cast<std::size_t>(city_at.def.width));
      note_low_bytes(name);
      s.city_of_[r] = s.cities_.insert(name, added);
    }
    // The links of a patent mostly stand together: the NR of the record
    // before is tried first.
    const std::string_view number =
        record.substr(static_cast<std::size_t>(nr_at.offset), static_cast<std::size_t>(nr_at.def.width));
    if (r > 1 && s.numbers_.key(s.number_of_[r - 1]) == number)
      s.number_of_[r] = s.number_of_[r - 1];
    else
      s.number_of_[r] = s.numbers_.insert(number, added);
  }
  links->require_intact(nullptr);
  s.tc_ = tc;
  s.sums_.resize(s.cities_.size());
  s.asked_.assign(s.cities_.size(), 0);
  s.reached_.resize(s.numbers_.size());
  if (patents->seek_target(Value(std::string(s.numbers_.width(), ' ')))) {
    s.sum_all(*patents);
    return s;
  }
  // The links of each city side by side, in record order.
  s.start_.assign(s.cities_.size() + 1, 0);
  for (std::uint32_t r = 1; r <= records; ++r) ++s.start_[s.city_of_[r] + 1];
  for (std::size_t c = 1; c < s.start_.size(); ++c) s.start_[c] += s.start_[c - 1];
  s.links_.resize(records);
  std::vector<std::uint32_t> next(s.start_.begin(), s.start_.end() - 1);
  for (std::uint32_t r = 1; r <= records; ++r) s.links_[next[s.city_of_[r]]++] = r;
  return s;
}

// Every number's target read in place, then every link added to its city
// in record order: per city the additions of the walk, in its order.
// While every TC reached is whole, the sums are made as 64-bit integers, a
// dozen bytes a city instead of two numbers: the cities are met in no
// order, and the smaller the sums the more of them stay in the caches. Whole
// numbers add as integers until one overflows; then the sums start again
// as numbers, which carry on past 64 bits as the walk's do.
void LinkSums::sum_all(Table& patents) {
  bool all_whole = true;
  for (std::uint32_t n = 0; n < numbers_.size(); ++n) {
    const std::uint32_t target = *patents.seek_target(Value(std::string(numbers_.key(n))));
    reached_[n] = Reached{patents.get_at(target, tc_).number(), patents.deleted_at(target)};
    all_whole = all_whole && reached_[n]->tc.is_whole();
  }
  if (all_whole && sum_all_whole()) return;
  for (auto& sum : sums_) sum = LinkSum{};
  for (std::size_t r = 1; r < city_of_.size(); ++r) add(*sums_[city_of_[r]], *reached_[number_of_[r]]);
}

bool LinkSums::sum_all_whole() {
  std::vector<std::int64_t> tc_of(numbers_.size());
  std::vector<std::uint8_t> marked(numbers_.size());
  for (std::size_t n = 0; n < tc_of.size(); ++n) {
    tc_of[n] = reached_[n]->tc.whole;
    marked[n] = reached_[n]->marked ? 1 : 0;
  }
  std::vector<std::int64_t> tc(sums_.size(), 0);
  std::vector<std::uint32_t> observed(sums_.size(), 0);
  for (std::size_t r = 1; r < city_of_.size(); ++r) {
    const std::uint32_t c = city_of_[r];
    const std::uint32_t n = number_of_[r];
    if (__builtin_add_overflow(tc[c], tc_of[n], &tc[c])) return false;
    observed[c] += marked[n];
  }
  for (std::size_t c = 0; c < sums_.size(); ++c) sums_[c] = LinkSum{whole(tc[c]), whole(observed[c])};
  return true;
}

void LinkSums::add(LinkSum& sum, const Reached& patent) {
  sum.tc = sum.tc + patent.tc;
  if (patent.marked) sum.observed = sum.observed + whole(1);
}

const LinkSums::Reached& LinkSums::reach(WorkAreas& areas, std::uint32_t number) {
  std::optional<Reached>& reached = reached_[number];
  if (!reached) {
    const int current = areas.current();
    areas.select(3);
    areas.seek(Value(std::string(numbers_.key(number))));
    reached = Reached{areas.num("TC"), areas.deleted()};
    areas.select(current);
  }
  return *reached;
}

LinkSum LinkSums::of(WorkAreas& areas, std::string_view vword) {
  if (vword.size() > cities_.width() || unreached_.find(vword) != unreached_.end()) return LinkSum{};
  std::string& padded = padded_;
  padded.assign(vword);
  padded.resize(cities_.width(), ' ');
  const std::uint32_t c = cities_.find(padded);
  if (c == ByteKeys::kNone) return LinkSum{};
  asked_[c] = 1;
  if (!sums_[c]) {
    LinkSum sum;
    for (std::uint32_t k = start_[c]; k < start_[c + 1]; ++k) add(sum, reach(areas, number_of_[links_[k]]));
    sums_[c] = sum;
  }
  return *sums_[c];
}

std::uint64_t LinkSums::matched_links() const {
  std::uint64_t n = 0;
  for (std::size_t r = 1; r < city_of_.size(); ++r) n += asked_[city_of_[r]];
  return n;
}

bool LinkSums::numbers_blank() const {
  return numbers_.size() == 1 && numbers_.key(0).find_first_not_of(' ') == std::string_view::npos;
}

}  // namespace kestrin
