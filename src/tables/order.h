// The controlling order of a table: one entry (key, record number) per
// record, kept sorted in memory, written to disk as an NTX file.
//
// Contract:
// - Character keys are the padded field text over the key width (at most 256
//   bytes), compared as unsigned bytes; numeric keys compare by value,
//   exactly (tables/number_key.h: whole numbers past 2^53 too). Equal keys
//   stand in ascending record number.
// - Every record has exactly one entry. Moves are by record number: first,
//   last, next and prev give the neighbour in key order (0 when none), each
//   in O(log N) at most.
// - A seek value matches a character key that begins with it (compared over
//   the shorter of the value and the key width); a numeric value matches a
//   numeric key of equal value. find() gives the first match in key order.
// - update() moves one entry to its new place when a key field changes;
//   add() enters an appended record; both O(log N). Both mark the order
//   changed, so that its file can be rewritten when the table is closed.
// - Until its first change an order is one sorted array (keys side by side,
//   each record's place by number), so building, seeking and walking touch
//   little memory; the first change turns it into a balanced tree, once,
//   in O(N). A character key sought in the array is first looked up whole
//   (padded with blanks, which sort first when no key holds a byte below
//   the blank) in a table of each key's first place, made at the first
//   seek; only when that fails is the array searched.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "tables/ntx_writer.h"
#include "tables/value.h"

namespace kestrin {

// How the key of a record is formed: a field, or a numeric field with its
// sign reversed ("-tc").
struct OrderKey {
  static constexpr int kMaxCharKey = 256;

  std::string expression;  // the key text as given, stored in the file
  int field = 0;           // 0-based field index in the table
  int offset = 0;          // offset of the field in the record (flag is byte 0)
  int width = 0;           // field width
  int decimals = 0;        // field decimals (numeric keys)
  bool numeric = false;
  bool negate = false;

  int key_length() const { return numeric ? width : (width < kMaxCharKey ? width : kMaxCharKey); }
  // The entry of a record from its bytes (flag byte first).
  NtxEntry entry_of(std::string_view record, std::uint32_t recno) const;
  NtxFormat format() const;
};

class Order {
 public:
  // The entries, one per record numbered 1..n, in any order.
  Order(OrderKey key, std::filesystem::path file, std::vector<NtxEntry> entries);
  // The keys of records 1..records as read for an order, in record order.
  struct Keys {
    std::string text;             // character keys, key_length() bytes each
    std::vector<NumberKey> numbers;  // numeric keys
    bool operator==(const Keys& other) const = default;
    std::size_t bytes() const { return text.size() + numbers.size() * sizeof(NumberKey); }
  };
  // Reads the key of each of records 1..records from its bytes (flag byte
  // first) as record_of gives them.
  static Keys read_keys(const OrderKey& key, std::uint32_t records,
                        const std::function<std::string_view(std::uint32_t)>& record_of);
  // The order of records 1..n with these keys.
  Order(OrderKey key, std::filesystem::path file, const Keys& keys);
  // The same order (it must be unchanged since built) under another key of
  // the same field, form and sign, for another file.
  std::unique_ptr<Order> copy_as(OrderKey key, std::filesystem::path file) const;
  Order(const Order&) = delete;
  Order& operator=(const Order&) = delete;

  const OrderKey& key() const { return key_; }
  const std::filesystem::path& file() const { return file_; }
  std::size_t size() const { return tree_ ? tree_->entries.size() : recnos_.size(); }

  // Record numbers in key order; 0 when there is none.
  std::uint32_t first() const;
  std::uint32_t last() const;
  std::uint32_t next(std::uint32_t recno) const;
  std::uint32_t prev(std::uint32_t recno) const;
  // All record numbers in key order.
  std::vector<std::uint32_t> records() const;

  // The sorted array of a character order that has not changed since it
  // was built (sorted() true): the key and record number at each place
  // 0..size()-1.
  bool sorted() const { return !tree_ && !key_.numeric; }
  std::string_view key_at(std::uint32_t place) const;
  std::uint32_t recno_at(std::uint32_t place) const { return recnos_[place]; }

  // Whether a seek value suits this key: text for a character key, a number
  // for a numeric one.
  bool accepts(const Value& v) const;
  // The record of the first key in key order that matches, or 0.
  std::uint32_t find(const Value& v) const;
  // Whether the key of record recno matches the value.
  bool matches(std::uint32_t recno, const Value& v) const;

  // The record's key changed: its entry moves to its new place.
  void update(const NtxEntry& changed);
  // A record appended to the table gets its entry.
  void add(const NtxEntry& appended);

  bool changed() const { return changed_; }
  // Writes the NTX file; returns 0 or the operating system's error code.
  int write();

 private:
  struct Less {
    bool numeric;
    bool operator()(const NtxEntry& a, const NtxEntry& b) const;
  };
  using Entries = std::set<NtxEntry, Less>;
  struct Tree {
    explicit Tree(bool numeric) : entries(Less{numeric}) {}
    Entries entries;
    std::vector<Entries::const_iterator> by_recno;  // [0] unused
  };
  static constexpr std::uint32_t kNowhere = UINT32_MAX;

  // The sorted array.
  void arrange(const std::string& keys, const std::vector<NumberKey>& numbers,
               std::vector<std::uint32_t> recnos);
  std::uint32_t place_of(std::uint32_t recno) const;  // kNowhere when none
  std::uint32_t lower_bound(const Value& v) const;    // first place not before v
  bool matches_at(std::uint32_t place, const Value& v) const;
  NtxEntry entry_at(std::uint32_t place) const;
  // The tree, from the first change on.
  void make_tree();
  Entries::const_iterator at(std::uint32_t recno) const;  // end() when none
  bool key_matches(const NtxEntry& e, const Value& v) const;

  OrderKey key_;
  std::filesystem::path file_;
  std::size_t key_length_ = 0;
  std::string keys_;                   // character keys, key_length_ bytes each, in order
  std::vector<NumberKey> numbers_;     // numeric keys, in order
  std::vector<std::uint32_t> recnos_;  // record numbers, in order
  std::vector<std::uint32_t> places_;  // [recno] -> place, kNowhere when none
  bool low_bytes_ = false;             // a key holds a byte below the blank
  // Each distinct key's first place + 1 at the slot of its hash (open
  // addressing, 0 = empty), the hash's upper half beside it in the upper 32
  // bits, so that a probe fetches a key only when its hash matches; made at
  // the first seek.
  mutable std::vector<std::uint64_t> first_place_;
  mutable bool hashed_ = false;
  void make_hash() const;
  std::uint32_t hashed_place(std::string_view key) const;  // kNowhere when none
  std::unique_ptr<Tree> tree_;
  bool changed_ = false;
};

}  // namespace kestrin
