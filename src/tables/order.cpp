#include "tables/order.h"

#include <algorithm>
#include <cstring>
#include <iterator>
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

// Keys first, then record numbers. A shorter character key that is the
// start of a longer one sorts first (so a seek probe, record number 0, stands
// before every key that begins with it).
bool Order::Less::operator()(const NtxEntry& a, const NtxEntry& b) const {
  if (numeric) {
    if (a.number != b.number) return a.number < b.number;
  } else {
    int c = compare_bytes(a.key, b.key, std::min(a.key.size(), b.key.size()));
    if (c != 0) return c < 0;
    if (a.key.size() != b.key.size()) return a.key.size() < b.key.size();
  }
  return a.recno < b.recno;
}

Order::Order(OrderKey key, std::filesystem::path file, std::vector<NtxEntry> entries)
    : key_(std::move(key)), file_(std::move(file)), entries_(Less{key_.numeric}) {
  std::sort(entries.begin(), entries.end(), Less{key_.numeric});  // one sort, then linear inserts
  by_recno_.assign(entries.size() + 1, entries_.end());
  for (NtxEntry& e : entries) {
    std::uint32_t r = e.recno;
    auto it = entries_.emplace_hint(entries_.end(), std::move(e));
    if (r >= by_recno_.size()) by_recno_.resize(r + 1, entries_.end());
    by_recno_[r] = it;
  }
}

Order::Entries::const_iterator Order::at(std::uint32_t recno) const {
  return recno < by_recno_.size() ? by_recno_[recno] : entries_.end();
}

std::uint32_t Order::first() const { return entries_.empty() ? 0 : entries_.begin()->recno; }

std::uint32_t Order::last() const { return entries_.empty() ? 0 : entries_.rbegin()->recno; }

std::uint32_t Order::next(std::uint32_t recno) const {
  auto it = at(recno);
  if (it == entries_.end() || ++it == entries_.end()) return 0;
  return it->recno;
}

std::uint32_t Order::prev(std::uint32_t recno) const {
  auto it = at(recno);
  if (it == entries_.end() || it == entries_.begin()) return 0;
  return std::prev(it)->recno;
}

std::vector<std::uint32_t> Order::records() const {
  std::vector<std::uint32_t> r;
  r.reserve(entries_.size());
  for (const NtxEntry& e : entries_) r.push_back(e.recno);
  return r;
}

bool Order::accepts(const Value& v) const { return key_.numeric ? v.is_number() : v.is_text(); }

bool Order::key_matches(const NtxEntry& e, const Value& v) const {
  if (key_.numeric) return e.number == v.number().value();
  const std::string& t = v.text();
  std::size_t n = std::min(t.size(), static_cast<std::size_t>(key_.key_length()));
  return compare_bytes(e.key, t, n) == 0;
}

std::uint32_t Order::find(const Value& v) const {
  NtxEntry probe;
  probe.recno = 0;
  if (key_.numeric) {
    probe.number = v.number().value();
  } else {
    probe.key = v.text().substr(0, static_cast<std::size_t>(key_.key_length()));
  }
  auto it = entries_.lower_bound(probe);
  return it != entries_.end() && key_matches(*it, v) ? it->recno : 0;
}

bool Order::matches(std::uint32_t recno, const Value& v) const {
  auto it = at(recno);
  return it != entries_.end() && key_matches(*it, v);
}

void Order::update(const NtxEntry& changed) {
  auto it = at(changed.recno);
  if (it == entries_.end()) {
    add(changed);
    return;
  }
  if (it->key == changed.key && it->number == changed.number) return;
  entries_.erase(it);
  by_recno_[changed.recno] = entries_.insert(changed).first;
  changed_ = true;
}

void Order::add(const NtxEntry& appended) {
  std::uint32_t r = appended.recno;
  if (r >= by_recno_.size()) by_recno_.resize(r + 1, entries_.end());
  // An iterator of another record stays valid; an old entry of this number
  // (none for a real append) would be dropped first.
  if (by_recno_[r] != entries_.end()) entries_.erase(by_recno_[r]);
  by_recno_[r] = entries_.insert(appended).first;
  changed_ = true;
}

int Order::write() {
  std::vector<NtxEntry> in_order(entries_.begin(), entries_.end());
  int e = write_ntx(file_, key_.spec(), in_order);
  if (e == 0) changed_ = false;
  return e;
}

}  // namespace kestrin
