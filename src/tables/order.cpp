#include "tables/order.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstring>
#include <iterator>
#include <memory>
#include <type_traits>
#include <utility>

#include "base/bytes.h"
#include "base/hash_slots.h"
#include "base/numeric.h"
#include "base/parallel.h"
#include "base/permute.h"

namespace kestrin {

namespace {

// Keys of at least this many bytes are ordered where they are read.
constexpr std::size_t kKeysMovedInPlace = std::size_t{16} << 20;

// Unsigned byte comparison of the first n bytes (both have at least n).
int compare_bytes(std::string_view a, std::string_view b, std::size_t n) {
  return n == 0 ? 0 : std::memcmp(a.data(), b.data(), n);
}

// The least of n bytes (0xFF for none).
unsigned char least_byte(const char* at, std::size_t n) {
  const auto* b = reinterpret_cast<const unsigned char*>(at);
  unsigned char least = 0xFF;
  for (std::size_t i = 0; i < n; ++i) least = std::min(least, b[i]);
  return least;
}

// How many items ahead a pass over keys at random places asks for them.
constexpr std::size_t kAhead = 16;

// Asks for the cache lines of n bytes from `at` (n > 0) to be read.
void prefetch_bytes(const char* at, std::size_t n) {
  __builtin_prefetch(at);
  __builtin_prefetch(at + n - 1);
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
  arrange(std::move(keys), std::move(numbers), std::move(recnos));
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
  if (!key.numeric) keys.low_bytes = least_byte(keys.text.data(), keys.text.size()) < ' ';
  return keys;
}

Order::Keys Order::read_keys(const OrderKey& key, std::string_view records, std::size_t length,
                             const std::function<void(std::size_t, std::size_t)>& read) {
  Keys keys;
  const std::size_t n = records.size() / length;
  const auto width = static_cast<std::size_t>(key.key_length());
  if (key.numeric) keys.numbers.resize(n);
  else keys.text.resize(n * width);
  std::atomic<bool> low{false};
  const std::size_t stretch = std::max<std::size_t>(1, (std::size_t{2} << 20) / length);  // records
  // The stretches of a large table are shared by the cores, 128 KiB of
  // records a piece at least; a small one is read as it comes.
  const std::size_t grain = records.size() >= (std::size_t{2} << 20)
                                ? std::max<std::size_t>(1, (std::size_t{128} << 10) / length)
                                : std::size_t{16384};
  for (std::size_t first = 0; first < n; first += stretch) {
    const std::size_t count = std::min(stretch, n - first);
    parallel_for(count, grain, [&](std::size_t from, std::size_t to) {
      for (std::size_t r = first + from; r < first + to; ++r) {
        const std::string_view record = records.substr(r * length, length);
        if (key.numeric)
          keys.numbers[r] = key.entry_of(record, static_cast<std::uint32_t>(r + 1)).number;
        else
          std::memcpy(keys.text.data() + r * width, record.data() + key.offset, width);
      }
      // The keys just copied, still in the cache: whether one holds a byte below the blank.
      if (!key.numeric && least_byte(keys.text.data() + (first + from) * width, (to - from) * width) < ' ')
        low.store(true, std::memory_order_relaxed);
    });
    if (read) read(first * length, count * length);
  }
  keys.low_bytes = low.load();
  return keys;
}

Order::Order(OrderKey key, std::filesystem::path file, Keys keys, const std::vector<std::uint32_t>* earlier)
    : key_(std::move(key)), file_(std::move(file)), key_length_(static_cast<std::size_t>(key_.key_length())) {
  // Records 1..n in record order: no record numbers given.
  arrange(std::move(keys.text), std::move(keys.numbers), {}, earlier, keys.low_bytes);
}

bool Order::sorts(const std::vector<std::uint32_t>& order, const std::string& keys,
                  const std::vector<NumberKey>& numbers) const {
  const std::size_t n = key_.numeric ? numbers.size() : keys.size() / key_length_;
  if (order.size() != n) return false;
  std::vector<std::uint8_t> seen(n + 1, 0);
  for (const std::uint32_t r : order) {
    if (r < 1 || r > n || seen[r]) return false;
    seen[r] = 1;
  }
  std::atomic<bool> sorted{true};
  parallel_for(n, 16384, [&](std::size_t from, std::size_t to) {
    for (std::size_t p = std::max<std::size_t>(from, 1); p < to && sorted.load(std::memory_order_relaxed); ++p) {
      if (p + kAhead < n) {  // the keys are read at random: asked for ahead
        const std::size_t a = order[p + kAhead] - std::size_t{1};
        if (key_.numeric) __builtin_prefetch(numbers.data() + a);
        else prefetch_bytes(keys.data() + a * key_length_, key_length_);
      }
      const std::uint32_t q = order[p - 1];
      const std::uint32_t r = order[p];
      bool ok = true;
      if (key_.numeric) {
        const NumberKey& a = numbers[q - 1];
        const NumberKey& b = numbers[r - 1];
        ok = !(less(b, a) || (same_value(a, b) && r < q));
      } else {
        const int c =
            std::memcmp(keys.data() + (q - 1) * key_length_, keys.data() + (r - 1) * key_length_, key_length_);
        ok = !(c > 0 || (c == 0 && r < q));
      }
      if (!ok) sorted.store(false, std::memory_order_relaxed);
    }
  });
  return sorted.load();
}

namespace {

// Eight bytes read in memory order as a number whose first byte is the highest.
std::uint64_t be64(std::uint64_t bytes) {
  if constexpr (std::endian::native == std::endian::little) return __builtin_bswap64(bytes);
  return bytes;
}

}  // namespace

// Sorts the keys given in any order (side by side, or as numbers) with their
// record numbers (none given: records 1..n in record order): keys, then
// record numbers. Character keys are sorted by their first twelve bytes
// held as two numbers, keeping the order given
// among equal ones; only a run of equal first bytes whose rest differs, or
// whose record numbers do not ascend, is sorted again in full. So the sort
// touches little memory, and the many records of one name cost no byte
// comparisons beyond one pass over their keys.
void Order::arrange(std::string keys, std::vector<NumberKey> numbers, std::vector<std::uint32_t> recnos,
                    const std::vector<std::uint32_t>* earlier, std::optional<bool> low_bytes) {
  const std::size_t kl = key_length_;
  const std::size_t n = key_.numeric ? numbers.size() : keys.size() / kl;
  // Records given as 1..n in record order: an earlier order that still
  // sorts the keys is their order. Their numbers are then not held.
  const bool in_record_order = [&] {
    for (std::size_t i = 0; i < recnos.size(); ++i)
      if (recnos[i] != i + 1) return false;
    return true;
  }();
  if (in_record_order) std::vector<std::uint32_t>().swap(recnos);
  const auto recno = [&](std::size_t i) { return in_record_order ? static_cast<std::uint32_t>(i + 1) : recnos[i]; };
  // The place of each key in the order, made once the sort no longer needs
  // its memory.
  std::vector<std::uint32_t> order;
  if (earlier != nullptr && in_record_order && sorts(*earlier, keys, numbers)) {
    order.resize(n);
    for (std::size_t p = 0; p < n; ++p) order[p] = (*earlier)[p] - 1;
  } else if (key_.numeric) {
    // By the doubles nearest to the keys, then, in a run of one double,
    // by what whole numbers past 2^53 are beyond it (no such run while
    // every key is a double exactly).
    struct Item {
      double number;
      std::uint32_t recno;
      std::uint32_t index;
    };
    const auto items = std::make_unique_for_overwrite<Item[]>(n);
    bool rests = false;
    for (std::size_t i = 0; i < n && !rests; ++i) rests = numbers[i].rest != 0;
    parallel_sort_made(
        items.get(), n, [&](std::size_t i) { return numbers[i].near; },
        [&](std::size_t i) { return Item{numbers[i].near, recno(i), static_cast<std::uint32_t>(i)}; },
        [](const Item& a, const Item& b) {
          if (a.number != b.number) return a.number < b.number;
          return a.recno < b.recno;
        });
    for (std::size_t i = 0; rests && i < n;) {
      std::size_t j = i + 1;
      while (j < n && items[j].number == items[i].number) ++j;
      std::sort(items.get() + i, items.get() + j, [&](const Item& a, const Item& b) {
                  const std::int32_t ra = numbers[a.index].rest, rb = numbers[b.index].rest;
                  if (ra != rb) return ra < rb;
                  return a.recno < b.recno;
                });
      i = j;
    }
    order.resize(n);
    for (std::size_t p = 0; p < n; ++p) order[p] = items[p].index;
  } else {
    // Sixteen bytes an item: the sort of many keys holds little memory.
    struct Item {
      std::uint64_t head;   // the first eight bytes, the first one highest
      std::uint32_t next;   // the four after them, the same way
      std::uint32_t index;
    };
    constexpr std::size_t kHead = 12;
    const auto items = std::make_unique_for_overwrite<Item[]>(n);
    const auto item_of = [&](std::size_t i) {
      const auto* k = reinterpret_cast<const unsigned char*>(keys.data() + i * kl);
      Item it;
      if (kl >= kHead) {  // two loads
        std::uint64_t w = 0;
        std::memcpy(&w, k, 8);
        it.head = be64(w);
        it.next = (std::uint32_t{k[8]} << 24) | (std::uint32_t{k[9]} << 16) | (std::uint32_t{k[10]} << 8) | k[11];
      } else {
        std::uint64_t h[2] = {0, 0};
        for (std::size_t b = 0; b < 16; ++b) h[b / 8] = (h[b / 8] << 8) | (b < kl ? k[b] : 0u);
        it.head = h[0];
        it.next = static_cast<std::uint32_t>(h[1] >> 32);
      }
      it.index = static_cast<std::uint32_t>(i);
      return it;
    };
    const auto head_of = [&](std::size_t i) {
      const auto* k = reinterpret_cast<const unsigned char*>(keys.data() + i * kl);
      std::uint64_t h = 0;
      if (kl >= 8) {
        std::memcpy(&h, k, 8);
        return be64(h);
      }
      for (std::size_t b = 0; b < 8; ++b) h = (h << 8) | (b < kl ? k[b] : 0u);
      return h;
    };
    const auto same_head = [](const Item& a, const Item& b) { return a.head == b.head && a.next == b.next; };
    // By the heads, then as given: the order a stable sort by the heads gives.
    parallel_sort_made(items.get(), n, head_of, item_of, [](const Item& a, const Item& b) {
      if (a.head != b.head) return a.head < b.head;
      if (a.next != b.next) return a.next < b.next;
      return a.index < b.index;
    });
    const char* base = keys.data();
    const auto rest_of = [&](const Item& a) { return base + static_cast<std::size_t>(a.index) * kl + kHead; };
    const auto before = [&](const Item& a, const Item& b) {
      if (kl > kHead) {
        int c = std::memcmp(rest_of(a), rest_of(b), kl - kHead);
        if (c != 0) return c < 0;
      }
      return recno(a.index) < recno(b.index);
    };
    // Pieces that begin where a run of one head begins, so that each run is
    // one piece's own.
    order.resize(n);
    const auto run_start = [&](std::size_t i) {
      while (i > 0 && i < n && same_head(items[i], items[i - 1])) ++i;
      return std::min(i, n);
    };
    parallel_for(n, 16384, [&](std::size_t from, std::size_t to) {
      for (std::size_t i = run_start(from), end = run_start(to); i < end;) {
        std::size_t j = i + 1;
        bool in_order = true;
        for (; j < n && same_head(items[j], items[i]); ++j) {
          if (kl > kHead && j + kAhead < n) prefetch_bytes(rest_of(items[j + kAhead]), kl - kHead);
          in_order = in_order && recno(items[j].index) > recno(items[j - 1].index) &&
                     (kl <= kHead || std::memcmp(rest_of(items[j]), rest_of(items[j - 1]), kl - kHead) == 0);
        }
        if (!in_order)
          std::sort(items.get() + i, items.get() + j, before);
        for (std::size_t p = i; p < j; ++p) order[p] = items[p].index;
        i = j;
      }
    });
  }
  // Large keys are put in their order where they are, not copied: the
  // order's memory is then that of the keys once.
  const bool in_place = (key_.numeric ? n * sizeof(NumberKey) : n * kl) >= kKeysMovedInPlace;
  recnos_.resize(n);
  if (!in_place) {
    if (key_.numeric) numbers_.resize(n);
    else {
      std::string().swap(keys_);
      gathered_ = std::make_unique_for_overwrite<char[]>(n * kl);  // filled below, on the cores
    }
  }
  std::uint32_t highest = in_record_order ? static_cast<std::uint32_t>(n) : 0;
  if (!in_record_order)
    for (std::size_t i = 0; i < n; ++i) highest = std::max(highest, recno(i));
  places_size_ = static_cast<std::size_t>(highest) + 1;
  places_ = std::make_unique_for_overwrite<std::uint32_t[]>(places_size_);
  if (in_record_order) places_[0] = kNowhere;  // records 1..n each get their place below
  else
    parallel_for(places_size_, 65536, [&](std::size_t from, std::size_t to) {
      std::fill(places_.get() + from, places_.get() + to, kNowhere);
    });
  // Whether a key holds a byte below the blank, where not told: read in
  // the keys' own order, each piece of them by one thread.
  std::atomic<bool> low{false};
  if (!key_.numeric && !low_bytes.has_value())
    parallel_for(n * kl, 1 << 20, [&](std::size_t from, std::size_t to) {
      if (least_byte(keys.data() + from, to - from) < ' ') low.store(true, std::memory_order_relaxed);
    });
  low_bytes_ = !key_.numeric && low_bytes.value_or(low.load());
  parallel_for(n, 16384, [&](std::size_t from, std::size_t to) {
    for (std::size_t p = from; p < to; ++p) {
      const std::uint32_t i = order[p];
      recnos_[p] = recno(i);
      places_[recno(i)] = static_cast<std::uint32_t>(p);
      if (in_place) continue;
      if (key_.numeric) {
        numbers_[p] = numbers[i];
      } else {
        if (p + kAhead < to) prefetch_bytes(keys.data() + static_cast<std::size_t>(order[p + kAhead]) * kl, kl);
        std::memcpy(gathered_.get() + p * kl, keys.data() + static_cast<std::size_t>(i) * kl, kl);
      }
    }
  });
  if (!in_place) return;
  // The place of the key at i, where its order was.
  parallel_for(n, 16384, [&](std::size_t from, std::size_t to) {
    for (std::size_t i = from; i < to; ++i) order[i] = places_[recno(i)];
  });
  static_assert(std::is_trivially_copyable_v<NumberKey>);
  if (key_.numeric) move_to_places(reinterpret_cast<char*>(numbers.data()), sizeof(NumberKey), order.data(), n);
  else move_to_places(keys.data(), kl, order.data(), n);
  if (key_.numeric) numbers_ = std::move(numbers);
  else {
    gathered_.reset();
    keys_ = std::move(keys);
  }
}

const char* Order::key_bytes() const { return gathered_ ? gathered_.get() : keys_.data(); }

void Order::own_keys() {
  if (!gathered_) return;
  keys_.assign(gathered_.get(), recnos_.size() * key_length_);
  gathered_.reset();
}

// ---- the array ----

std::string_view Order::key_at(std::uint32_t place) const {
  return std::string_view(key_bytes() + static_cast<std::size_t>(place) * key_length_, key_length_);
}

std::uint32_t Order::place_of(std::uint32_t recno) const {
  return recno < places_size_ ? places_[recno] : kNowhere;
}

// Keys first, then record numbers, the seek value standing before every
// key that begins with it (as a probe of record number 0 in the tree).
std::uint32_t Order::lower_bound(const Value& v) const {
  if (!key_.numeric) return lower_bound_text(v.text());
  std::size_t lo = 0;
  std::size_t hi = recnos_.size();
  const NumberKey x = NumberKey::of(v.number());
  while (lo < hi) {
    std::size_t mid = lo + (hi - lo) / 2;
    if (less(numbers_[mid], x)) lo = mid + 1;
    else hi = mid;
  }
  return static_cast<std::uint32_t>(lo);
}

// The first place whose key's first n bytes are not below those of t (n:
// the shorter of t and the key). The heads narrow it down to the keys that
// share t's first eight bytes (they decide when n is no more), and those
// are searched by their bytes.
std::uint32_t Order::lower_bound_text(std::string_view t) const {
  const std::size_t n = std::min(t.size(), key_length_);
  std::size_t lo = 0;
  std::size_t hi = recnos_.size();
  if (!heads_.empty()) {
    const std::size_t in_head = std::min<std::size_t>(n, 8);
    std::uint64_t head = 0;
    for (std::size_t b = 0; b < 8; ++b) head = (head << 8) | (b < in_head ? static_cast<unsigned char>(t[b]) : 0u);
    const std::uint64_t mask = in_head == 0 ? 0 : ~std::uint64_t{0} << (64 - 8 * in_head);
    const auto first = heads_.begin();
    lo = static_cast<std::size_t>(
        std::lower_bound(first, heads_.end(), head, [&](std::uint64_t h, std::uint64_t x) { return (h & mask) < x; }) -
        first);
    hi = static_cast<std::size_t>(
        std::upper_bound(first + static_cast<std::ptrdiff_t>(lo), heads_.end(), head,
                         [&](std::uint64_t x, std::uint64_t h) { return x < (h & mask); }) -
        first);
    if (n <= 8 || lo == hi) return static_cast<std::uint32_t>(lo);
  }
  while (lo < hi) {
    std::size_t mid = lo + (hi - lo) / 2;
    if (compare_bytes(key_at(static_cast<std::uint32_t>(mid)), t, n) < 0) lo = mid + 1;
    else hi = mid;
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
  const std::size_t n = recnos_.size();
  heads_.resize(n);
  parallel_for(n, 16384, [&](std::size_t from, std::size_t to) {
    for (std::size_t p = from; p < to; ++p) {
      const std::string_view k = key_at(static_cast<std::uint32_t>(p));
      std::uint64_t head = 0;
      for (std::size_t b = 0; b < 8; ++b) head = (head << 8) | (b < k.size() ? static_cast<unsigned char>(k[b]) : 0u);
      heads_[p] = head;
    }
  });
  first_place_.assign(slot_count(n, 16), 0);
  // Equal keys stand together: the first of them counts.
  const auto first_of_key = [&](std::size_t p) {
    return p == 0 || key_at(static_cast<std::uint32_t>(p)) != key_at(static_cast<std::uint32_t>(p - 1));
  };
  fill_slots(
      first_place_, n, first_of_key, [&](std::size_t p) { return hash_bytes(key_at(static_cast<std::uint32_t>(p))); },
      [](std::size_t p) { return static_cast<std::uint32_t>(p); });
  hashed_ = true;
}

std::uint32_t Order::hashed_place(std::string_view key) const {
  const std::uint64_t slot =
      first_place_[probe_slot(first_place_, hash_bytes(key), [&](std::uint32_t p) { return key_at(p) == key; })];
  return slot != 0 ? slot_number(slot) : kNowhere;
}

// ---- moves and seeks ----

std::uint32_t Order::first() const { return recnos_.empty() ? 0 : recnos_.front(); }

std::uint32_t Order::last() const { return recnos_.empty() ? 0 : recnos_.back(); }

std::uint32_t Order::next(std::uint32_t recno) const {
  std::uint32_t p = place_of(recno);
  return p == kNowhere || p + 1 >= recnos_.size() ? 0 : recnos_[p + 1];
}

std::uint32_t Order::prev(std::uint32_t recno) const {
  std::uint32_t p = place_of(recno);
  return p == kNowhere || p == 0 ? 0 : recnos_[p - 1];
}

bool Order::accepts(const Value& v) const { return key_.numeric ? v.is_number() : v.is_text(); }

std::uint32_t Order::find(const Value& v) const {
  if (!key_.numeric) return find_text(v.text());
  std::uint32_t p = lower_bound(v);
  return matches_at(p, v) ? recnos_[p] : 0;
}

std::uint32_t Order::find_text(std::string_view t) const {
  prepare_seeks();
  if (t.size() >= key_length_) {  // the whole key: found as it is, or nowhere
    const std::uint32_t p = hashed_place(t.substr(0, key_length_));
    return p == kNowhere ? 0 : recnos_[p];
  }
  if (!low_bytes_) {  // a start of keys: the one padded with blanks comes first
    char stack[OrderKey::kMaxCharKey];
    std::memcpy(stack, t.data(), t.size());
    std::memset(stack + t.size(), ' ', key_length_ - t.size());
    const std::uint32_t p = hashed_place(std::string_view(stack, key_length_));
    if (p != kNowhere) return recnos_[p];
  }
  const std::uint32_t p = lower_bound_text(t);
  return p < recnos_.size() && compare_bytes(key_at(p), t, t.size()) == 0 ? recnos_[p] : 0;
}

bool Order::matches(std::uint32_t recno, const Value& v) const {
  std::uint32_t p = place_of(recno);
  return p != kNowhere && matches_at(p, v);
}

bool Order::matches_text(std::uint32_t recno, std::string_view t) const {
  const std::uint32_t p = place_of(recno);
  return p != kNowhere && compare_bytes(key_at(p), t, std::min(t.size(), key_length_)) == 0;
}

// ---- changes ----

bool Order::before(const NtxEntry& e, std::uint32_t place) const {
  if (key_.numeric) {
    const NumberKey& k = numbers_[place];
    if (!same_value(e.number, k)) return less(e.number, k);
  } else {
    std::string key = e.key.substr(0, key_length_);
    key.resize(key_length_, ' ');
    const int c = compare_bytes(key, key_at(place), key_length_);
    if (c != 0) return c < 0;
  }
  return e.recno < recnos_[place];
}

void Order::remove_at(std::uint32_t place) {
  if (!key_.numeric) own_keys();  // before recnos_ shrinks: it gives the keys' count
  recnos_.erase(recnos_.begin() + place);
  if (key_.numeric)
    numbers_.erase(numbers_.begin() + place);
  else
    keys_.erase(static_cast<std::size_t>(place) * key_length_, key_length_);
}

void Order::insert(const NtxEntry& e) {
  std::uint32_t lo = 0;
  std::uint32_t hi = static_cast<std::uint32_t>(recnos_.size());
  while (lo < hi) {
    const std::uint32_t mid = lo + (hi - lo) / 2;
    if (before(e, mid)) hi = mid;
    else lo = mid + 1;
  }
  if (!key_.numeric) own_keys();  // before recnos_ grows: it gives the keys' count
  recnos_.insert(recnos_.begin() + lo, e.recno);
  if (key_.numeric) {
    numbers_.insert(numbers_.begin() + lo, e.number);
  } else {
    std::string key = e.key.substr(0, key_length_);
    key.resize(key_length_, ' ');
    keys_.insert(static_cast<std::size_t>(lo) * key_length_, key);
    for (unsigned char c : key) low_bytes_ = low_bytes_ || c < ' ';
  }
}

void Order::renumber() {
  std::uint32_t highest = 0;
  for (std::uint32_t r : recnos_) highest = std::max(highest, r);
  places_size_ = static_cast<std::size_t>(highest) + 1;
  places_ = std::make_unique_for_overwrite<std::uint32_t[]>(places_size_);
  std::fill(places_.get(), places_.get() + places_size_, kNowhere);
  for (std::size_t p = 0; p < recnos_.size(); ++p) places_[recnos_[p]] = static_cast<std::uint32_t>(p);
  std::vector<std::uint64_t>().swap(first_place_);
  std::vector<std::uint64_t>().swap(heads_);
  hashed_ = false;
}

void Order::update(const NtxEntry& changed) {
  const std::uint32_t p = place_of(changed.recno);
  if (p != kNowhere) {
    const bool same = key_.numeric ? numbers_[p] == changed.number
                                   : changed.key.size() == key_length_ &&
                                         compare_bytes(changed.key, key_at(p), key_length_) == 0;
    if (same) return;
    remove_at(p);
  }
  insert(changed);
  renumber();
  changed_ = true;
}

void Order::add(const NtxEntry& appended) {
  // An old entry of this number (none for a real append) is dropped first.
  if (const std::uint32_t p = place_of(appended.recno); p != kNowhere) remove_at(p);
  insert(appended);
  renumber();
  changed_ = true;
}

namespace {

// The sorted array's entries as the NTX writer reads them.
class SortedEntries : public NtxEntries {
 public:
  SortedEntries(const std::vector<std::uint32_t>& recnos, const char* keys, std::size_t key_length,
                const std::vector<NumberKey>& numbers)
      : recnos_(recnos), keys_(keys), key_length_(key_length), numbers_(numbers) {}
  std::size_t size() const override { return recnos_.size(); }
  std::uint32_t recno(std::size_t place) const override { return recnos_[place]; }
  std::string_view key(std::size_t place) const override {
    return std::string_view(keys_ + place * key_length_, key_length_);
  }
  NumberKey number(std::size_t place) const override { return numbers_[place]; }

 private:
  const std::vector<std::uint32_t>& recnos_;
  const char* keys_;
  std::size_t key_length_;
  const std::vector<NumberKey>& numbers_;
};

}  // namespace

int Order::write() {
  const int e = write_ntx(file_, key_.format(), SortedEntries(recnos_, key_bytes(), key_length_, numbers_));
  if (e == 0) changed_ = false;
  return e;
}

}  // namespace kestrin
