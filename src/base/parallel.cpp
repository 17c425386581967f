#include "base/parallel.h"

#include <malloc.h>
#include <pthread.h>
#include <sched.h>
#include <semaphore.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <exception>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

namespace kestrin {

namespace {

unsigned cores() {
  cpu_set_t set;
  CPU_ZERO(&set);
  int n = 0;
  if (::sched_getaffinity(0, sizeof set, &set) == 0) n = CPU_COUNT(&set);
  if (n <= 0) n = static_cast<int>(std::thread::hardware_concurrency());
  return std::clamp(static_cast<unsigned>(n), 1u, kMostThreads);
}

// The calling thread and the workers sleep on semaphores, each wake a
// post (a post made before its sleeper waits is not lost). On a machine of
// a few cores or more a thread spins a short while before it sleeps: jobs
// often come one after another, and a sleeping core takes long to wake.
void post(sem_t& sem, std::size_t times) {
  for (std::size_t i = 0; i < times; ++i) ::sem_post(&sem);
}

inline void pause() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#elif defined(__aarch64__)
  __asm__ __volatile__("yield");
#endif
}

constexpr unsigned kSpinFrom = 4;                                  // threads; fewer never spin
constexpr auto kWorkerSpin = std::chrono::microseconds(50);        // for the next job
constexpr auto kCallerSpin = std::chrono::microseconds(200);       // for the pieces of others
constexpr std::size_t kWakesEach = 2;  // sleepers a thread wakes: the wakes spread as a tree

// Spins until done() or `spin` has passed; tells whether done() came true.
template <typename Done>
bool spin_until(Done done, std::chrono::microseconds spin) {
  const auto until = std::chrono::steady_clock::now() + spin;
  for (;;) {
    for (int i = 0; i < 32; ++i) {
      if (done()) return true;
      pause();
    }
    if (std::chrono::steady_clock::now() >= until) return false;
  }
}

// The workers and the job they share. Never destroyed: workers waiting for
// a job when the process ends need nothing of it.
//
// A job is one word: its number, its count of pieces and the count taken so
// far. A thread takes a piece by raising the count in that word, so that a
// late worker never takes a piece of a job that has ended or of the next;
// the job's function and size stay until every piece taken is finished.
// The caller wakes two sleepers, and each woken worker two more while
// pieces are left, so that the caller does not spend its time on wakes.
class Pool {
 public:
  explicit Pool(unsigned threads) : spin_(threads >= kSpinFrom) {
    ::sem_init(&wake_, 0, 0);
    ::sem_init(&done_, 0, 0);
    // The workers allocate from the one heap: a heap of each thread's own
    // keeps what it freed, tens of megabytes on a large run.
    ::mallopt(M_ARENA_MAX, 1);
    // A worker the system will not start (no room left for its stack under
    // an address-space limit, say) is done without: the pieces are shared
    // by the threads there are, the caller's at least.
    for (unsigned i = 1; i < threads; ++i) {
      try {
        std::thread([this] { work(); }).detach();
      } catch (const std::system_error&) {
        break;
      } catch (const std::bad_alloc&) {
        break;
      }
    }
  }

  void run(std::size_t pieces, std::size_t n, const std::function<void(std::size_t, std::size_t)>& f) {
    job_ = &f;
    n_ = n;
    error_ = nullptr;
    finished_.store(0, std::memory_order_relaxed);
    ++job_number_;
    taken_.store(posted(job_number_, pieces), std::memory_order_release);
    posts_.fetch_add(1, std::memory_order_seq_cst);
    // Sleepers are woken for the pieces the spinning workers leave.
    const std::size_t spinning = spinning_.load(std::memory_order_relaxed);
    const std::size_t asleep = sleeping_.load(std::memory_order_seq_cst);
    if (asleep > 0 && pieces - 1 > spinning) post(wake_, std::min({pieces - 1 - spinning, kWakesEach, asleep}));
    take_pieces();
    const auto all_done = [&] { return finished_.load(std::memory_order_acquire) == pieces; };
    if (!(spin_ && spin_until(all_done, kCallerSpin))) {
      // A post of an earlier job's end, come after its caller saw it, only
      // makes this wait look once more.
      caller_waits_.store(true, std::memory_order_seq_cst);
      while (finished_.load(std::memory_order_seq_cst) != pieces) ::sem_wait(&done_);
      caller_waits_.store(false, std::memory_order_relaxed);
    }
    job_ = nullptr;
    if (error_) std::rethrow_exception(error_);
  }

 private:
  static constexpr int kPieceBits = 12;
  static constexpr std::uint64_t kPieceMask = (std::uint64_t{1} << kPieceBits) - 1;
  static_assert(kMostThreads <= kPieceMask, "a job has at most one piece a thread");
  static std::uint64_t posted(std::uint64_t number, std::size_t pieces) {
    return number << (2 * kPieceBits) | static_cast<std::uint64_t>(pieces) << kPieceBits;
  }

  void work() {
    std::uint32_t seen = 0;
    for (;;) {
      const auto moved = [&] { return posts_.load(std::memory_order_acquire) != seen; };
      if (spin_) {
        spinning_.fetch_add(1, std::memory_order_relaxed);
        spin_until(moved, kWorkerSpin);
        spinning_.fetch_sub(1, std::memory_order_relaxed);
      }
      if (!moved()) {
        sleeping_.fetch_add(1, std::memory_order_seq_cst);
        while (posts_.load(std::memory_order_seq_cst) == seen) ::sem_wait(&wake_);
        sleeping_.fetch_sub(1, std::memory_order_seq_cst);
        // Woken: more sleepers for the pieces left after this one.
        const std::uint64_t word = taken_.load(std::memory_order_relaxed);
        const std::size_t pieces = word >> kPieceBits & kPieceMask;
        const std::size_t left = pieces - std::min<std::size_t>(pieces, word & kPieceMask);
        const std::size_t asleep = sleeping_.load(std::memory_order_relaxed);
        if (left > 1 && asleep > 0) post(wake_, std::min({left - 1, kWakesEach, asleep}));
      }
      seen = posts_.load(std::memory_order_acquire);
      take_pieces();
    }
  }

  void take_pieces() {
    inside_ = true;
    std::uint64_t word = taken_.load(std::memory_order_acquire);
    for (;;) {
      const std::uint64_t pieces = word >> kPieceBits & kPieceMask;
      const std::uint64_t k = word & kPieceMask;
      if (k >= pieces) break;
      if (!taken_.compare_exchange_weak(word, word + 1, std::memory_order_acq_rel, std::memory_order_acquire)) continue;
      const std::size_t begin = n_ * k / pieces;
      const std::size_t end = n_ * (k + 1) / pieces;
      try {
        (*job_)(begin, end);
      } catch (...) {
        std::lock_guard<std::mutex> lock(error_m_);
        if (!error_) error_ = std::current_exception();
      }
      if (finished_.fetch_add(1, std::memory_order_seq_cst) + 1 == pieces && caller_waits_.load(std::memory_order_seq_cst))
        ::sem_post(&done_);
      word = taken_.load(std::memory_order_acquire);
    }
    inside_ = false;
  }

  const bool spin_;
  const std::function<void(std::size_t, std::size_t)>* job_ = nullptr;
  std::size_t n_ = 0;
  std::uint64_t job_number_ = 0;  // the caller's count of jobs posted
  std::mutex error_m_;
  std::exception_ptr error_;
  alignas(64) std::atomic<std::uint64_t> taken_{0};  // job number | pieces | pieces taken
  alignas(64) std::atomic<std::uint32_t> posts_{0};  // raised at each job
  std::atomic<std::size_t> sleeping_{0};
  std::atomic<std::size_t> spinning_{0};
  sem_t wake_;  // the workers sleep on it
  alignas(64) std::atomic<std::uint32_t> finished_{0};  // pieces finished
  std::atomic<bool> caller_waits_{false};
  sem_t done_;  // the caller sleeps on it

 public:
  static thread_local bool inside_;  // a piece is running on this thread
};

thread_local bool Pool::inside_ = false;

Pool* pool = nullptr;
std::mutex pool_start;

// A forked process has no workers: it starts its own when it needs them.
void forget_pool() { pool = nullptr; }

}  // namespace

unsigned parallel_threads() {
  static const unsigned n = cores();
  return n;
}

void parallel_for(std::size_t n, std::size_t grain, const std::function<void(std::size_t, std::size_t)>& f) {
  const unsigned threads = parallel_threads();
  const std::size_t pieces = std::min<std::size_t>(threads, grain == 0 ? n : n / grain);
  if (pieces <= 1 || Pool::inside_) {
    if (n > 0) f(0, n);
    return;
  }
  Pool* p = nullptr;
  {
    std::lock_guard<std::mutex> lock(pool_start);
    if (pool == nullptr) {
      static std::once_flag registered;
      std::call_once(registered, [] { ::pthread_atfork(nullptr, nullptr, forget_pool); });
      pool = new Pool(threads);
    }
    p = pool;
  }
  // One job at a time: a second caller waits its turn.
  static std::mutex one_job;
  std::lock_guard<std::mutex> turn(one_job);
  p->run(pieces, n, f);
}

}  // namespace kestrin
