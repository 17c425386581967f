// Faults of the shared file mappings (tables/file_map.h). The system raises
// SIGBUS when a page of a mapping cannot be had from its file: a page past
// the file's end (another program cut the file short) or a page of a hole
// that needs room on a full disk. Left alone, the signal ends the process.
//
// Contract:
// - A mapping is enrolled while it exists (at most kSlots at once; enrol()
//   gives nullptr beyond that, and the caller then maps nothing). The first
//   enrolment installs the handler of SIGBUS.
// - On a fault inside an enrolled mapping, the handler puts a private page
//   in place of the faulting one, filled with the file's bytes there as a
//   read gives them (zeros past the end and in a hole), sets the mapping's
//   `faulted` mark and returns: the access completes on that page, and the
//   program goes on. The owner asks the mark after its accesses
//   (FileMap::faulted) and deals with the file by system calls, which tell
//   why the page could not be had.
// - A SIGBUS anywhere else, or one sent by another process, goes to the
//   handler that was there before (by default, it ends the process).
//
// The enrolled mappings are process-wide state, since the signal is; they
// are kept here and nowhere else.
#pragma once

#include <atomic>
#include <cstddef>

namespace kestrin {

struct MapSlot {
  std::atomic<char*> begin{nullptr};  // nullptr: free
  std::atomic<std::size_t> size{0};
  std::atomic<int> fd{-1};
  std::atomic<int> faulted{0};
};

class MapFaults {
 public:
  static constexpr std::size_t kSlots = 64;

  // Enrols [begin, begin + size), mapped from offset 0 of fd; its slot, or
  // nullptr when every slot is taken or the handler cannot be installed.
  static MapSlot* enrol(char* begin, std::size_t size, int fd);
  // The mapping is gone (before munmap).
  static void leave(MapSlot* slot);
  // A mark that is never set, for owners without a mapping.
  static const std::atomic<int>& never();
};

}  // namespace kestrin
