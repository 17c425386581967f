// Writes an NTX index file (Clipper-style B-tree, 1024-byte pages) from
// entries already in key order. Other xBase tools read the result.
//
// Character keys are the padded field text over key_length bytes. Numeric
// keys are written as text: the value laid out in key_length positions with
// `decimals` decimals, leading blanks as '0', and for a negative value every
// digit c replaced by 0x5C - c, so that byte order is numeric order.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace kestrin {

struct NtxEntry {
  std::string key;          // character key: exactly key_length bytes
  double number = 0.0;      // numeric key: the key's value
  std::uint32_t recno = 0;
};

struct NtxSpec {
  std::string expression;   // key text stored in the header, e.g. "word" or "-tc"
  int key_length = 0;
  int decimals = 0;         // numeric keys only
  bool numeric = false;
};

// Writes (overwriting) the file; returns 0 or the operating system's error code.
int write_ntx(const std::filesystem::path& path, const NtxSpec& spec,
              const std::vector<NtxEntry>& entries_in_order);

// The stored text of a numeric key (exposed for tests).
std::string ntx_numeric_key(double value, int key_length, int decimals);

}  // namespace kestrin
