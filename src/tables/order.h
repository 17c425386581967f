// The controlling order of a table: one entry (key, record number) per
// record, kept sorted in memory, written to disk as an NTX file.
//
// Contract:
// - Character keys are the padded field text over the key width (at most 256
//   bytes), compared as unsigned bytes; numeric keys compare by value. Equal
//   keys stand in ascending record number.
// - Every record has exactly one entry; position_of(recno) is O(1).
// - A seek value matches a character key that begins with it (compared over
//   the shorter of the value and the key width); a numeric value matches a
//   numeric key of equal value. find() gives the first match in key order.
// - update() moves one entry to its new place when a key field changes;
//   add() enters an appended record (appends are gathered and merged in one
//   pass at the next use, so a run of appends stays O(N log N)). Both mark
//   the order changed, so that its file can be rewritten at close.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tables/dbf_file.h"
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
  NtxSpec spec() const;
};

class Order {
 public:
  static constexpr std::size_t npos = static_cast<std::size_t>(-1);

  // Sorts the entries (one per record, record numbers 1..n) into key order.
  Order(OrderKey key, std::filesystem::path file, std::vector<NtxEntry> entries);

  const OrderKey& key() const { return key_; }
  const std::filesystem::path& file() const { return file_; }
  std::size_t size() const { return settled().size(); }
  std::uint32_t recno_at(std::size_t pos) const { return settled()[pos].recno; }
  std::size_t position_of(std::uint32_t recno) const;
  const NtxEntry& entry(std::size_t pos) const { return settled()[pos]; }

  // Whether a seek value suits this key: text for a character key, a number
  // for a numeric one.
  bool accepts(const Value& v) const;
  // The first position whose key is not below the value (size() when none).
  std::size_t lower_bound(const Value& v) const;
  // Whether the key at pos matches the value.
  bool matches(std::size_t pos, const Value& v) const;
  // The first position that matches, or npos.
  std::size_t find(const Value& v) const;

  // The record's key changed: its entry moves to its new place.
  void update(const NtxEntry& changed);
  // A record appended to the table gets its entry.
  void add(const NtxEntry& appended);

  bool changed() const { return changed_; }
  // Writes the NTX file; returns 0 or the operating system's error code.
  int write();

 private:
  bool less(const NtxEntry& a, const NtxEntry& b) const;
  void renumber(std::size_t from, std::size_t to) const;  // positions in [from, to]
  // The entries with the pending appends merged in.
  const std::vector<NtxEntry>& settled() const;

  OrderKey key_;
  std::filesystem::path file_;
  mutable std::vector<NtxEntry> entries_;
  mutable std::vector<NtxEntry> pending_;  // appended, not yet merged
  mutable std::vector<std::size_t> pos_;   // by record number; [0] unused
  bool changed_ = false;
};

}  // namespace kestrin
