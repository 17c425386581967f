// Writes an NTX index file (Clipper-style B-tree, 1024-byte pages) from
// entries already in key order. Other xBase tools read the result.
//
// Layout: a header page (signature 6, root offset, item size, key length,
// decimals, items per page m, m / 2, the key expression NUL-terminated),
// then key pages of m + 1 offsets and slots (left child, record number, key
// bytes). m is the largest even number whose page fits in 1024 bytes. The
// tree is built bottom-up: the entries are spread evenly over as few leaves
// as hold them, the entry between two neighbouring pages goes up a level,
// and so on up to the root; all leaves are at the same depth and an
// in-order walk lists every entry once, in the order given. No entries give
// one empty leaf as the root.
//
// Character keys are the padded field text over key_length bytes (a key of
// another length is cut or padded with blanks). Numeric keys are written as
// text: the value laid out in key_length positions with `decimals`
// decimals (a whole number with all its digits), leading blanks as '0',
// and for a negative value the minus sign as '0' and then every digit c
// replaced by 0x5C - c, so that byte order is numeric order. A value too
// wide for the key is all asterisks.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "tables/number_key.h"

namespace kestrin {

struct NtxEntry {
  std::string key;      // character key: exactly key_length bytes
  NumberKey number;     // numeric key: the key's value
  std::uint32_t recno = 0;
};

struct NtxFormat {
  std::string expression;  // key text stored in the header, e.g. "word" or "-tc"
  int key_length = 0;
  int decimals = 0;  // numeric keys only
  bool numeric = false;
};

// Entries in key order, read by their place 0..size()-1.
class NtxEntries {
 public:
  virtual ~NtxEntries() = default;
  virtual std::size_t size() const = 0;
  virtual std::uint32_t recno(std::size_t place) const = 0;
  virtual std::string_view key(std::size_t place) const = 0;  // character keys
  virtual NumberKey number(std::size_t place) const = 0;      // numeric keys
};

// Writes (overwriting) the file; returns 0 or the operating system's error
// code (EINVAL for a key length whose page would not hold two items).
int write_ntx(const std::filesystem::path& path, const NtxFormat& format, const NtxEntries& entries_in_order);
int write_ntx(const std::filesystem::path& path, const NtxFormat& format,
              const std::vector<NtxEntry>& entries_in_order);

// The stored text of a numeric key (exposed for tests).
std::string ntx_numeric_key(const NumberKey& value, int key_length, int decimals);

}  // namespace kestrin
