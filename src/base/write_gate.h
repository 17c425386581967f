// The write gate: every write of the table and text layers (a DBF write or
// truncation, a change through a table's mapping, a batch of NTX pages, a
// write to a spool, a copy-out, the geocoder copy, and the closing of a
// buffered file) asks it first, naming the file it writes. It is where the
// tests of interruptions, full disks and concurrent runs step in
// (tests/doubles/write_seam.h): they set a gate of their own, which may
// stop the process there or fail the write.
//
// No program sets one: with none set, every write goes ahead and asking
// costs one load. The gate is process-wide, as the writes it watches are;
// it is kept here and nowhere else.
#pragma once

#include <filesystem>

namespace kestrin {

class WriteGate {
 public:
  virtual ~WriteGate() = default;
  // 0 when the write to `file` may go ahead, else the OS code it must fail with.
  virtual int before_write(const std::filesystem::path& file) = 0;
};

namespace detail {
inline WriteGate* write_gate = nullptr;
}  // namespace detail

// Sets the gate (nullptr: none), for the writes from now on.
inline void set_write_gate(WriteGate* gate) { detail::write_gate = gate; }

// 0 when the write may go ahead, else the OS code the write must fail with.
inline int write_gate(const std::filesystem::path& file) {
  return detail::write_gate == nullptr ? 0 : detail::write_gate->before_write(file);
}

}  // namespace kestrin
