#include "tables/order.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "tables/numeric.h"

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
    double v = read_field(text, width, decimals).value();
    if (negate) v = -v;
    e.number = v == 0.0 ? 0.0 : v;  // no negative zero in a key
  } else {
    e.key.assign(text.substr(0, static_cast<std::size_t>(key_length())));
  }
  return e;
}

NtxSpec OrderKey::spec() const {
  NtxSpec s;
  s.expression = expression;
  s.key_length = key_length();
  s.decimals = numeric ? decimals : 0;
  s.numeric = numeric;
  return s;
}

Order::Order(OrderKey key, std::filesystem::path file, std::vector<NtxEntry> entries)
    : key_(std::move(key)), file_(std::move(file)), entries_(std::move(entries)) {
  std::sort(entries_.begin(), entries_.end(), [this](const NtxEntry& a, const NtxEntry& b) { return less(a, b); });
  pos_.assign(entries_.size() + 1, npos);
  if (!entries_.empty()) renumber(0, entries_.size() - 1);
}

bool Order::less(const NtxEntry& a, const NtxEntry& b) const {
  if (key_.numeric) {
    if (a.number != b.number) return a.number < b.number;
  } else {
    int c = compare_bytes(a.key, b.key, std::min(a.key.size(), b.key.size()));
    if (c != 0) return c < 0;
    if (a.key.size() != b.key.size()) return a.key.size() < b.key.size();
  }
  return a.recno < b.recno;
}

void Order::renumber(std::size_t from, std::size_t to) const {
  for (std::size_t p = from; p <= to && p < entries_.size(); ++p) {
    std::uint32_t r = entries_[p].recno;
    if (r >= pos_.size()) pos_.resize(r + 1, npos);
    pos_[r] = p;
  }
}

const std::vector<NtxEntry>& Order::settled() const {
  if (pending_.empty()) return entries_;
  auto by_key = [this](const NtxEntry& a, const NtxEntry& b) { return less(a, b); };
  std::sort(pending_.begin(), pending_.end(), by_key);
  std::size_t old = entries_.size();
  entries_.insert(entries_.end(), std::make_move_iterator(pending_.begin()),
                  std::make_move_iterator(pending_.end()));
  pending_.clear();
  std::inplace_merge(entries_.begin(), entries_.begin() + static_cast<std::ptrdiff_t>(old), entries_.end(),
                     by_key);
  renumber(0, entries_.size() - 1);
  return entries_;
}

std::size_t Order::position_of(std::uint32_t recno) const {
  settled();
  return recno < pos_.size() ? pos_[recno] : npos;
}

bool Order::accepts(const Value& v) const { return key_.numeric ? v.is_number() : v.is_text(); }

std::size_t Order::lower_bound(const Value& v) const {
  settled();
  auto it = entries_.begin();
  if (key_.numeric) {
    double x = v.number().value();
    it = std::partition_point(entries_.begin(), entries_.end(), [x](const NtxEntry& e) { return e.number < x; });
  } else {
    const std::string& t = v.text();
    std::size_t n = std::min(t.size(), static_cast<std::size_t>(key_.key_length()));
    it = std::partition_point(entries_.begin(), entries_.end(),
                              [&](const NtxEntry& e) { return compare_bytes(e.key, t, n) < 0; });
  }
  return static_cast<std::size_t>(it - entries_.begin());
}

bool Order::matches(std::size_t pos, const Value& v) const {
  settled();
  if (pos >= entries_.size()) return false;
  const NtxEntry& e = entries_[pos];
  if (key_.numeric) return e.number == v.number().value();
  const std::string& t = v.text();
  std::size_t n = std::min(t.size(), static_cast<std::size_t>(key_.key_length()));
  return compare_bytes(e.key, t, n) == 0;
}

std::size_t Order::find(const Value& v) const {
  std::size_t p = lower_bound(v);
  return matches(p, v) ? p : npos;
}

void Order::update(const NtxEntry& changed) {
  settled();
  std::size_t old = position_of(changed.recno);
  if (old == npos) {
    add(changed);
    return;
  }
  NtxEntry& cur = entries_[old];
  if (cur.key == changed.key && cur.number == changed.number) return;
  entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(old));
  auto it = std::upper_bound(entries_.begin(), entries_.end(), changed,
                             [this](const NtxEntry& a, const NtxEntry& b) { return less(a, b); });
  std::size_t now = static_cast<std::size_t>(it - entries_.begin());
  entries_.insert(it, changed);
  renumber(std::min(old, now), std::max(old, now));
  changed_ = true;
}

void Order::add(const NtxEntry& appended) {
  pending_.push_back(appended);
  changed_ = true;
}

int Order::write() {
  settled();
  int e = write_ntx(file_, key_.spec(), entries_);
  if (e == 0) changed_ = false;
  return e;
}

}  // namespace kestrin
