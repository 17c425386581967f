#include "tables/order.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <iterator>
#include <utility>

#include "base/bytes.h"
#include "base/numeric.h"

namespace kestrin {

namespace {

// Unsigned byte comparison of the first n bytes (both have at least n).
int compare_bytes(std::string_view a, std::string_view b, std::size_t n) {
  return n == 0 ? 0 : std::memcmp(a.data(), b.data(), n);
}

}  // namespace

NtxEntry OrderKey::entry_of(std::string_view record, std::uint32_t recno) const {
  NtxEntry e;
  e.recno = recno;
  std::string_view text = record.substr(static_cast<std::size_t>(offset), static_cast<std::size_t>(width));
  if (numeric) {
    const Numeric v = read_field(text, width, decimals);
    e.number = NumberKey::of(negate ? -v : v);
  } else {
    e.key.assign(text.substr(0, static_cast<std::size_t>(key_length())));
  }
  return e;
}

NtxFormat OrderKey::format() const {
  NtxFormat s;
  s.expression = expression;
  s.key_length = key_length();
  s.decimals = numeric ? decimals : 0;
  s.numeric = numeric;
  return s;
}

// Keys first, then record numbers. A shorter character key that is the
// start of a longer one sorts first (so a seek probe, record number 0, stands
// before every key that begins with it).
bool Order::Less::operator()(const NtxEntry& a, const NtxEntry& b) const {
  if (numeric) {
    if (!same_value(a.number, b.number)) return less(a.number, b.number);
  } else {
    int c = compare_bytes(a.key, b.key, std::min(a.key.size(), b.key.size()));
    if (c != 0) return c < 0;
    if (a.key.size() != b.key.size()) return a.key.size() < b.key.size();
  }
  return a.recno < b.recno;
}

Order::Order(OrderKey key, std::filesystem::path file, std::vector<NtxEntry> entries)
    : key_(std::move(key)), file_(std::move(file)), key_length_(static_cast<std::size_t>(key_.key_length())) {
  const std::size_t n = entries.size();
  std::string keys;
  std::vector<NumberKey> numbers;
  std::vector<std::uint32_t> recnos(n);
  if (key_.numeric) numbers.resize(n);
  else keys.assign(n * key_length_, ' ');
  for (std::size_t i = 0; i < n; ++i) {
    recnos[i] = entries[i].recno;
    if (key_.numeric) numbers[i] = entries[i].number;
    else keys.replace(i * key_length_, std::min(entries[i].key.size(), key_length_), entries[i].key, 0, key_length_);
  }
  arrange(keys, numbers, std::move(recnos));
}

Order::Keys Order::read_keys(const OrderKey& key, std::uint32_t records,
                             const std::function<std::string_view(std::uint32_t)>& record_of) {
  Keys keys;
  const auto length = static_cast<std::size_t>(key.key_length());
  if (key.numeric) keys.numbers.resize(records);
  else keys.text.assign(static_cast<std::size_t>(records) * length, ' ');
  for (std::uint32_t r = 1; r <= records; ++r) {
    const std::string_view record = record_of(r);
    if (key.numeric) {
      keys.numbers[r - 1] = key.entry_of(record, r).number;
    } else {
      const std::string_view text = record.substr(std::min(record.size(), static_cast<std::size_t>(key.offset)), length);
      std::memcpy(keys.text.data() + static_cast<std::size_t>(r - 1) * length, text.data(), text.size());
    }
  }
  return keys;
}

Order::Order(OrderKey key, std::filesystem::path file, const Keys& keys)
    : key_(std::move(key)), file_(std::move(file)), key_length_(static_cast<std::size_t>(key_.key_length())) {
  const std::size_t records = key_.numeric ? keys.numbers.size() : keys.text.size() / key_length_;
  std::vector<std::uint32_t> recnos(records);
  for (std::size_t r = 0; r < records; ++r) recnos[r] = static_cast<std::uint32_t>(r + 1);
  arrange(keys.text, keys.numbers, std::move(recnos));
}

std::unique_ptr<Order> Order::copy_as(OrderKey key, std::filesystem::path file) const {
  std::unique_ptr<Order> o(new Order(std::move(key), std::move(file), Keys{}));
  o->keys_ = keys_;
  o->numbers_ = numbers_;
  o->recnos_ = recnos_;
  o->places_ = places_;
  o->low_bytes_ = low_bytes_;
  o->first_place_ = first_place_;
  o->hashed_ = hashed_;
  return o;
}

namespace {

// Eight bytes read in memory order as a number whose first byte is the highest.
std::uint64_t be64(std::uint64_t bytes) {
  if constexpr (std::endian::native == std::endian::little) return __builtin_bswap64(bytes);
  return bytes;
}

}  // namespace

// Sorts the keys given in any order (side by side, or as numbers) with their
// record numbers: keys, then record numbers. Character keys are sorted by
// their first sixteen bytes held as two numbers, keeping the order given
// among equal ones; only a run of equal first bytes whose rest differs, or
// whose record numbers do not ascend, is sorted again in full. So the sort
// touches little memory, and the many records of one name cost no byte
// comparisons beyond one pass over their keys.
void Order::arrange(const std::string& keys, const std::vector<NumberKey>& numbers,
                    std::vector<std::uint32_t> recnos) {
  const std::size_t n = recnos.size();
  const std::size_t kl = key_length_;
  std::vector<std::uint32_t> order(n);
  if (key_.numeric) {
    // By the doubles nearest to the keys, then, in a run of one double,
    // by what whole numbers past 2^53 are beyond it (no such run while
    // every key is a double exactly).
    struct Item {
      double number;
      std::uint32_t recno;
      std::uint32_t index;
    };
    std::vector<Item> items(n);
    bool rests = false;
    for (std::size_t i = 0; i < n; ++i) {
      items[i] = {numbers[i].near, recnos[i], static_cast<std::uint32_t>(i)};
      rests = rests || numbers[i].rest != 0;
    }
    std::sort(items.begin(), items.end(), [](const Item& a, const Item& b) {
      if (a.number != b.number) return a.number < b.number;
      return a.recno < b.recno;
    });
    for (std::size_t i = 0; rests && i < n;) {
      std::size_t j = i + 1;
      while (j < n && items[j].number == items[i].number) ++j;
      std::sort(items.begin() + static_cast<std::ptrdiff_t>(i),
                items.begin() + static_cast<std::ptrdiff_t>(j), [&](const Item& a, const Item& b) {
                  const std::int32_t ra = numbers[a.index].rest, rb = numbers[b.index].rest;
                  if (ra != rb) return ra < rb;
                  return a.recno < b.recno;
                });
      i = j;
    }
    for (std::size_t p = 0; p < n; ++p) order[p] = items[p].index;
  } else {
    struct Item {
      std::uint64_t head[2];  // the first sixteen bytes, the first one highest
      std::uint32_t index;
    };
    constexpr std::size_t kHead = 16;
    std::vector<Item> items(n);
    for (std::size_t i = 0; i < n; ++i) {
      const auto* k = reinterpret_cast<const unsigned char*>(keys.data() + i * kl);
      Item& it = items[i];
      if (kl >= kHead) {  // two loads, the first byte made the highest
        std::uint64_t w[2];
        std::memcpy(w, k, kHead);
        it.head[0] = be64(w[0]);
        it.head[1] = be64(w[1]);
      } else {
        it.head[0] = it.head[1] = 0;
        for (std::size_t b = 0; b < kHead; ++b) it.head[b / 8] = (it.head[b / 8] << 8) | (b < kl ? k[b] : 0u);
      }
      it.index = static_cast<std::uint32_t>(i);
    }
    const auto same_head = [](const Item& a, const Item& b) { return a.head[0] == b.head[0] && a.head[1] == b.head[1]; };
    std::stable_sort(items.begin(), items.end(), [](const Item& a, const Item& b) {
      if (a.head[0] != b.head[0]) return a.head[0] < b.head[0];
      return a.head[1] < b.head[1];
    });
    const char* base = keys.data();
    const auto rest_of = [&](const Item& a) { return base + static_cast<std::size_t>(a.index) * kl + kHead; };
    const auto before = [&](const Item& a, const Item& b) {
      if (kl > kHead) {
        int c = std::memcmp(rest_of(a), rest_of(b), kl - kHead);
        if (c != 0) return c < 0;
      }
      return recnos[a.index] < recnos[b.index];
    };
    for (std::size_t i = 0; i < n;) {
      std::size_t j = i + 1;
      bool in_order = true;
      for (; j < n && same_head(items[j], items[i]); ++j)
        in_order = in_order && recnos[items[j].index] > recnos[items[j - 1].index] &&
                   (kl <= kHead || std::memcmp(rest_of(items[j]), rest_of(items[j - 1]), kl - kHead) == 0);
      if (!in_order)
        std::sort(items.begin() + static_cast<std::ptrdiff_t>(i), items.begin() + static_cast<std::ptrdiff_t>(j), before);
      i = j;
    }
    for (std::size_t p = 0; p < n; ++p) order[p] = items[p].index;
  }
  recnos_.resize(n);
  if (key_.numeric) numbers_.resize(n);
  else keys_.resize(n * kl);
  std::uint32_t highest = 0;
  for (std::size_t p = 0; p < n; ++p) {
    const std::uint32_t i = order[p];
    recnos_[p] = recnos[i];
    highest = std::max(highest, recnos[i]);
    if (key_.numeric) numbers_[p] = numbers[i];
    else std::memcpy(keys_.data() + p * kl, keys.data() + static_cast<std::size_t>(i) * kl, kl);
  }
  places_.assign(static_cast<std::size_t>(highest) + 1, kNowhere);
  for (std::size_t p = 0; p < n; ++p) places_[recnos_[p]] = static_cast<std::uint32_t>(p);
  unsigned char lowest = 0xFF;
  for (unsigned char c : keys_) lowest = std::min(lowest, c);
  low_bytes_ = lowest < ' ';
}

// ---- the sorted array ----

std::string_view Order::key_at(std::uint32_t place) const {
  return std::string_view(keys_.data() + static_cast<std::size_t>(place) * key_length_, key_length_);
}

std::uint32_t Order::place_of(std::uint32_t recno) const {
  return recno < places_.size() ? places_[recno] : kNowhere;
}

// Keys first, then record numbers, the seek value standing before every
// key that begins with it (as a probe of record number 0 in the tree).
std::uint32_t Order::lower_bound(const Value& v) const {
  std::size_t lo = 0;
  std::size_t hi = recnos_.size();
  if (key_.numeric) {
    const NumberKey x = NumberKey::of(v.number());
    while (lo < hi) {
      std::size_t mid = lo + (hi - lo) / 2;
      if (less(numbers_[mid], x)) lo = mid + 1;
      else hi = mid;
    }
  } else {
    const std::string& t = v.text();
    const std::size_t n = std::min(t.size(), key_length_);
    while (lo < hi) {
      std::size_t mid = lo + (hi - lo) / 2;
      if (compare_bytes(key_at(static_cast<std::uint32_t>(mid)), t, n) < 0) lo = mid + 1;
      else hi = mid;
    }
  }
  return static_cast<std::uint32_t>(lo);
}

bool Order::matches_at(std::uint32_t place, const Value& v) const {
  if (place >= recnos_.size()) return false;
  if (key_.numeric) return same_value(numbers_[place], NumberKey::of(v.number()));
  const std::string& t = v.text();
  return compare_bytes(key_at(place), t, std::min(t.size(), key_length_)) == 0;
}

void Order::make_hash() const {
  std::size_t slots = 16;
  while (slots < 2 * recnos_.size()) slots *= 2;
  first_place_.assign(slots, 0);
  const std::size_t mask = slots - 1;
  for (std::uint32_t p = 0; p < recnos_.size(); ++p) {
    if (p > 0 && key_at(p) == key_at(p - 1)) continue;  // equal keys stand together: the first counts
    const std::uint64_t h = hash_bytes(key_at(p));
    std::size_t i = h & mask;
    while (first_place_[i] != 0) i = (i + 1) & mask;
    first_place_[i] = (h & 0xFFFFFFFF00000000ULL) | (p + 1);
  }
  hashed_ = true;
}

std::uint32_t Order::hashed_place(std::string_view key) const {
  const std::size_t mask = first_place_.size() - 1;
  const std::uint64_t h = hash_bytes(key);
  const std::uint64_t tag = h & 0xFFFFFFFF00000000ULL;
  for (std::size_t i = h & mask; first_place_[i] != 0; i = (i + 1) & mask) {
    if ((first_place_[i] & 0xFFFFFFFF00000000ULL) != tag) continue;
    const auto p = static_cast<std::uint32_t>(first_place_[i] & 0xFFFFFFFFULL) - 1;
    if (key_at(p) == key) return p;
  }
  return kNowhere;
}

NtxEntry Order::entry_at(std::uint32_t place) const {
  NtxEntry e;
  e.recno = recnos_[place];
  if (key_.numeric) e.number = numbers_[place];
  else e.key.assign(key_at(place));
  return e;
}

// ---- the tree ----

void Order::make_tree() {
  if (tree_) return;
  auto tree = std::make_unique<Tree>(key_.numeric);
  tree->by_recno.assign(places_.size(), tree->entries.end());
  for (std::uint32_t p = 0; p < recnos_.size(); ++p)
    tree->by_recno[recnos_[p]] = tree->entries.emplace_hint(tree->entries.end(), entry_at(p));
  tree_ = std::move(tree);
  std::vector<std::uint64_t>().swap(first_place_);
  hashed_ = false;
  std::string().swap(keys_);
  std::vector<NumberKey>().swap(numbers_);
  std::vector<std::uint32_t>().swap(recnos_);
  std::vector<std::uint32_t>().swap(places_);
}

Order::Entries::const_iterator Order::at(std::uint32_t recno) const {
  return recno < tree_->by_recno.size() ? tree_->by_recno[recno] : tree_->entries.end();
}

bool Order::key_matches(const NtxEntry& e, const Value& v) const {
  if (key_.numeric) return same_value(e.number, NumberKey::of(v.number()));
  const std::string& t = v.text();
  std::size_t n = std::min(t.size(), static_cast<std::size_t>(key_.key_length()));
  return compare_bytes(e.key, t, n) == 0;
}

// ---- either ----

std::uint32_t Order::first() const {
  if (!tree_) return recnos_.empty() ? 0 : recnos_.front();
  return tree_->entries.empty() ? 0 : tree_->entries.begin()->recno;
}

std::uint32_t Order::last() const {
  if (!tree_) return recnos_.empty() ? 0 : recnos_.back();
  return tree_->entries.empty() ? 0 : tree_->entries.rbegin()->recno;
}

std::uint32_t Order::next(std::uint32_t recno) const {
  if (!tree_) {
    std::uint32_t p = place_of(recno);
    return p == kNowhere || p + 1 >= recnos_.size() ? 0 : recnos_[p + 1];
  }
  auto it = at(recno);
  if (it == tree_->entries.end() || ++it == tree_->entries.end()) return 0;
  return it->recno;
}

std::uint32_t Order::prev(std::uint32_t recno) const {
  if (!tree_) {
    std::uint32_t p = place_of(recno);
    return p == kNowhere || p == 0 ? 0 : recnos_[p - 1];
  }
  auto it = at(recno);
  if (it == tree_->entries.end() || it == tree_->entries.begin()) return 0;
  return std::prev(it)->recno;
}

std::vector<std::uint32_t> Order::records() const {
  if (!tree_) return recnos_;
  std::vector<std::uint32_t> r;
  r.reserve(tree_->entries.size());
  for (const NtxEntry& e : tree_->entries) r.push_back(e.recno);
  return r;
}

bool Order::accepts(const Value& v) const { return key_.numeric ? v.is_number() : v.is_text(); }

std::uint32_t Order::find(const Value& v) const {
  if (!tree_ && !key_.numeric) {
    if (!hashed_) make_hash();
    const std::string& t = v.text();
    if (t.size() >= key_length_) {  // the whole key: found as it is, or nowhere
      const std::uint32_t p = hashed_place(std::string_view(t).substr(0, key_length_));
      return p == kNowhere ? 0 : recnos_[p];
    }
    if (!low_bytes_) {  // a start of keys: the one padded with blanks comes first
      std::string padded = t;
      padded.resize(key_length_, ' ');
      const std::uint32_t p = hashed_place(padded);
      if (p != kNowhere) return recnos_[p];
    }
  }
  if (!tree_) {
    std::uint32_t p = lower_bound(v);
    return matches_at(p, v) ? recnos_[p] : 0;
  }
  NtxEntry probe;
  probe.recno = 0;
  if (key_.numeric) {
    probe.number = NumberKey::of(v.number());
  } else {
    probe.key = v.text().substr(0, static_cast<std::size_t>(key_.key_length()));
  }
  auto it = tree_->entries.lower_bound(probe);
  return it != tree_->entries.end() && key_matches(*it, v) ? it->recno : 0;
}

bool Order::matches(std::uint32_t recno, const Value& v) const {
  if (!tree_) {
    std::uint32_t p = place_of(recno);
    return p != kNowhere && matches_at(p, v);
  }
  auto it = at(recno);
  return it != tree_->entries.end() && key_matches(*it, v);
}

void Order::update(const NtxEntry& changed) {
  make_tree();
  auto it = at(changed.recno);
  if (it == tree_->entries.end()) {
    add(changed);
    return;
  }
  if (it->key == changed.key && it->number == changed.number) return;
  tree_->entries.erase(it);
  tree_->by_recno[changed.recno] = tree_->entries.insert(changed).first;
  changed_ = true;
}

void Order::add(const NtxEntry& appended) {
  make_tree();
  std::uint32_t r = appended.recno;
  auto& by_recno = tree_->by_recno;
  if (r >= by_recno.size()) by_recno.resize(r + 1, tree_->entries.end());
  // An iterator of another record stays valid; an old entry of this number
  // (none for a real append) would be dropped first.
  if (by_recno[r] != tree_->entries.end()) tree_->entries.erase(by_recno[r]);
  by_recno[r] = tree_->entries.insert(appended).first;
  changed_ = true;
}

namespace {

// The sorted array's entries as the NTX writer reads them.
class SortedEntries : public NtxEntries {
 public:
  SortedEntries(const std::vector<std::uint32_t>& recnos, const std::string& keys, std::size_t key_length,
                const std::vector<NumberKey>& numbers)
      : recnos_(recnos), keys_(keys), key_length_(key_length), numbers_(numbers) {}
  std::size_t size() const override { return recnos_.size(); }
  std::uint32_t recno(std::size_t place) const override { return recnos_[place]; }
  std::string_view key(std::size_t place) const override {
    return std::string_view(keys_).substr(place * key_length_, key_length_);
  }
  NumberKey number(std::size_t place) const override { return numbers_[place]; }

 private:
  const std::vector<std::uint32_t>& recnos_;
  const std::string& keys_;
  std::size_t key_length_;
  const std::vector<NumberKey>& numbers_;
};

}  // namespace

int Order::write() {
  int e = 0;
  if (tree_) {
    const std::vector<NtxEntry> in_order(tree_->entries.begin(), tree_->entries.end());
    e = write_ntx(file_, key_.format(), in_order);
  } else {
    e = write_ntx(file_, key_.format(), SortedEntries(recnos_, keys_, key_length_, numbers_));
  }
  if (e == 0) changed_ = false;
  return e;
}

}  // namespace kestrin
