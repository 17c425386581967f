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
//   in O(1).
// - A seek value matches a character key that begins with it (compared over
//   the shorter of the value and the key width); a numeric value matches a
//   numeric key of equal value. find() gives the first match in key order.
// - update() moves one entry to its new place when a key field changes;
//   add() enters an appended record. Both mark the order changed, so that
//   its file can be rewritten when the table is closed. No stage of a run
//   changes a key under its own order or appends to an ordered table, so
//   they are made in the arrays as they stand, in O(N) each.
// - An order is one sorted array (keys side by side, each record's place by
//   number), so building, seeking and walking touch little memory. A
//   character key sought is first looked up whole (padded with blanks, which
//   sort first when no key holds a byte below the blank) in a table of each
//   key's first place, made at the first seek; only when that fails is the
//   array searched.
// - An order can be built from the sorted order of an earlier build
//   (the constructor's `earlier`), when that order is still the order of the keys: checked
//   key by key against its neighbour, in O(N) comparisons instead of a
//   sort.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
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
    // Whether a character key holds a byte below the blank; read_keys
    // tells, otherwise the keys are read for it.
    std::optional<bool> low_bytes;
  };
  // Reads the key of each of records 1..records from its bytes (flag byte
  // first) as record_of gives them.
  static Keys read_keys(const OrderKey& key, std::uint32_t records,
                        const std::function<std::string_view(std::uint32_t)>& record_of);
  // The same from the records side by side, `length` bytes each (on the
  // machine's cores), a few megabytes at a time; `read(from, n)`, when
  // given, is told each stretch of bytes [from, from + n) of `records` once
  // it has been read.
  static Keys read_keys(const OrderKey& key, std::string_view records, std::size_t length,
                        const std::function<void(std::size_t, std::size_t)>& read = {});
  // The order of records 1..n with these keys; `earlier`, when given, is
  // the record numbers in the key order of an earlier build, taken when it
  // still sorts these keys (else the keys are sorted).
  Order(OrderKey key, std::filesystem::path file, Keys keys,
        const std::vector<std::uint32_t>* earlier = nullptr);
  Order(const Order&) = delete;
  Order& operator=(const Order&) = delete;

  const OrderKey& key() const { return key_; }
  const std::filesystem::path& file() const { return file_; }
  std::size_t size() const { return recnos_.size(); }

  // Record numbers in key order; 0 when there is none.
  std::uint32_t first() const;
  std::uint32_t last() const;
  std::uint32_t next(std::uint32_t recno) const;
  std::uint32_t prev(std::uint32_t recno) const;
  // All record numbers in key order.
  const std::vector<std::uint32_t>& records() const { return recnos_; }

  // The key (of a character order) and record number at each place
  // 0..size()-1.
  std::string_view key_at(std::uint32_t place) const;
  std::uint32_t recno_at(std::uint32_t place) const { return recnos_[place]; }

  // Whether a seek value suits this key: text for a character key, a number
  // for a numeric one.
  bool accepts(const Value& v) const;
  // The record of the first key in key order that matches, or 0.
  std::uint32_t find(const Value& v) const;
  // Whether the key of record recno matches the value.
  bool matches(std::uint32_t recno, const Value& v) const;
  // The same for a text sought in a character order.
  std::uint32_t find_text(std::string_view t) const;
  bool matches_text(std::uint32_t recno, std::string_view t) const;
  // Makes what seeks use (made at the first seek otherwise), after which
  // seeks may be made from several threads at once.
  void prepare_seeks() const {
    if (!hashed_) make_hash();
  }

  // The record's key changed: its entry moves to its new place (a record
  // with no entry gets one).
  void update(const NtxEntry& changed);
  // A record appended to the table gets its entry.
  void add(const NtxEntry& appended);

  bool changed() const { return changed_; }
  // Writes the NTX file; returns 0 or the operating system's error code.
  int write();

 private:
  static constexpr std::uint32_t kNowhere = UINT32_MAX;

  // Sorts the keys given in any order with their record numbers, or takes
  // `earlier` when it sorts them.
  // `low_bytes`, when known, tells whether a key holds a byte below the blank.
  void arrange(std::string keys, std::vector<NumberKey> numbers, std::vector<std::uint32_t> recnos,
               const std::vector<std::uint32_t>* earlier = nullptr, std::optional<bool> low_bytes = std::nullopt);
  // Whether the record numbers `order` (1-based, a place each) list records
  // 1..n of these keys in key order.
  bool sorts(const std::vector<std::uint32_t>& order, const std::string& keys,
             const std::vector<NumberKey>& numbers) const;
  std::uint32_t place_of(std::uint32_t recno) const;  // kNowhere when none
  std::uint32_t lower_bound(const Value& v) const;    // first place not before v
  std::uint32_t lower_bound_text(std::string_view t) const;
  bool matches_at(std::uint32_t place, const Value& v) const;
  // Whether the entry goes before the one at `place` (keys, then numbers).
  bool before(const NtxEntry& e, std::uint32_t place) const;
  void remove_at(std::uint32_t place);
  void insert(const NtxEntry& e);
  void renumber();  // places_ from recnos_
  OrderKey key_;
  std::filesystem::path file_;
  std::size_t key_length_ = 0;
  // Character keys, key_length_ bytes each, in order: in gathered_ when
  // copied there from the keys read (not cleared first), else in keys_.
  std::string keys_;
  std::unique_ptr<char[]> gathered_;
  const char* key_bytes() const;
  void own_keys();  // gathered_ into keys_, before keys are inserted or removed
  std::vector<NumberKey> numbers_;     // numeric keys, in order
  std::vector<std::uint32_t> recnos_;  // record numbers, in order
  // [recno] -> place, kNowhere when none, for recno < places_size_ (made
  // without clearing, then filled on the cores).
  std::unique_ptr<std::uint32_t[]> places_;
  std::size_t places_size_ = 0;
  bool low_bytes_ = false;             // a key holds a byte below the blank
  // Each distinct key's first place + 1 at the slot of its hash (open
  // addressing, 0 = empty), the hash's upper half beside it in the upper 32
  // bits, so that a probe fetches a key only when its hash matches; made at
  // the first seek.
  mutable std::vector<std::uint64_t> first_place_;
  // A character key's first eight bytes, the first one highest, by place,
  // for the search of starts of keys; made with the table of first places.
  mutable std::vector<std::uint64_t> heads_;
  mutable bool hashed_ = false;
  void make_hash() const;
  std::uint32_t hashed_place(std::string_view key) const;  // kNowhere when none
  bool changed_ = false;
};

}  // namespace kestrin
