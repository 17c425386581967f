#include "tables/map_faults.h"

#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <mutex>

namespace kestrin {

namespace {

MapSlot g_slots[MapFaults::kSlots];
struct sigaction g_before {};
std::size_t g_page = 4096;
bool g_installed = false;

// Gives the signal back to the handler that was there before: for a fault,
// the access is made again on return and faults again; a signal sent by a
// process is sent again.
void pass_on(const siginfo_t* info) {
  ::sigaction(SIGBUS, &g_before, nullptr);
  if (info->si_code <= 0) ::raise(SIGBUS);
}

// Only calls that may be made in a signal handler: mmap, pread, sigaction.
void on_bus_error(int, siginfo_t* info, void*) {
  const int saved = errno;
  if (info->si_code > 0) {  // raised by an access, not sent
    char* const at = static_cast<char*>(info->si_addr);
    for (MapSlot& s : g_slots) {
      char* const begin = s.begin.load(std::memory_order_acquire);
      if (begin == nullptr || at < begin || at >= begin + s.size.load(std::memory_order_relaxed)) continue;
      auto* page = reinterpret_cast<char*>(reinterpret_cast<std::uintptr_t>(at) & ~(g_page - 1));
      void* p = ::mmap(page, g_page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0);
      if (p == MAP_FAILED) break;
      // Short or failed: the rest stays zero, as the file reads there.
      [[maybe_unused]] ssize_t got = ::pread(s.fd.load(std::memory_order_relaxed), page, g_page, page - begin);
      s.faulted.store(1, std::memory_order_relaxed);
      errno = saved;
      return;
    }
  }
  pass_on(info);
  errno = saved;
}

bool install() {
  static std::once_flag once;
  std::call_once(once, [] {
    const long page = ::sysconf(_SC_PAGESIZE);
    if (page > 0) g_page = static_cast<std::size_t>(page);
    struct sigaction action {};
    action.sa_sigaction = on_bus_error;
    action.sa_flags = SA_SIGINFO;
    sigemptyset(&action.sa_mask);
    g_installed = ::sigaction(SIGBUS, &action, &g_before) == 0;
  });
  return g_installed;
}

}  // namespace

MapSlot* MapFaults::enrol(char* begin, std::size_t size, int fd) {
  if (!install()) return nullptr;
  for (MapSlot& s : g_slots) {
    char* expected = nullptr;
    // Claimed with a placeholder that covers nothing (its size is 0 until
    // the range is set), so that the handler never sees half a slot.
    char* const claimed = reinterpret_cast<char*>(1);
    if (!s.begin.compare_exchange_strong(expected, claimed, std::memory_order_acq_rel)) continue;
    s.fd.store(fd, std::memory_order_relaxed);
    s.faulted.store(0, std::memory_order_relaxed);
    s.size.store(size, std::memory_order_relaxed);
    s.begin.store(begin, std::memory_order_release);
    return &s;
  }
  return nullptr;
}

const std::atomic<int>& MapFaults::never() {
  static const std::atomic<int> mark{0};
  return mark;
}

void MapFaults::leave(MapSlot* slot) {
  if (slot == nullptr) return;
  slot->size.store(0, std::memory_order_relaxed);
  slot->begin.store(nullptr, std::memory_order_release);
}

}  // namespace kestrin
