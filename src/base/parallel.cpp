#include "base/parallel.h"

#include <malloc.h>
#include <pthread.h>
#include <sched.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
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

// The workers and the job they share. Never destroyed: workers waiting for
// a job when the process ends need nothing of it.
class Pool {
 public:
  explicit Pool(unsigned threads) {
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
    {
      std::lock_guard<std::mutex> lock(m_);
      job_ = &f;
      n_ = n;
      pieces_ = pieces;
      next_.store(0);
      finished_ = 0;
      error_ = nullptr;
      ++generation_;
    }
    wake_.notify_all();
    take_pieces();
    std::unique_lock<std::mutex> lock(m_);
    done_.wait(lock, [this] { return finished_ == pieces_; });
    job_ = nullptr;
    if (error_) std::rethrow_exception(error_);
  }

 private:
  void work() {
    std::uint64_t seen = 0;
    for (;;) {
      {
        std::unique_lock<std::mutex> lock(m_);
        wake_.wait(lock, [&] { return generation_ != seen; });
        seen = generation_;
        if (job_ == nullptr) continue;
      }
      take_pieces();
    }
  }

  void take_pieces() {
    inside_ = true;
    for (;;) {
      const std::size_t k = next_.fetch_add(1);
      if (k >= pieces_) break;
      const std::size_t begin = n_ * k / pieces_;
      const std::size_t end = n_ * (k + 1) / pieces_;
      std::exception_ptr failure;
      try {
        (*job_)(begin, end);
      } catch (...) {
        failure = std::current_exception();
      }
      std::lock_guard<std::mutex> lock(m_);
      if (failure && !error_) error_ = failure;
      if (++finished_ == pieces_) done_.notify_all();
    }
    inside_ = false;
  }

  std::mutex m_;
  std::condition_variable wake_;
  std::condition_variable done_;
  const std::function<void(std::size_t, std::size_t)>* job_ = nullptr;
  std::size_t n_ = 0;
  std::size_t pieces_ = 0;
  std::atomic<std::size_t> next_{0};
  std::size_t finished_ = 0;
  std::uint64_t generation_ = 0;
  std::exception_ptr error_;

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
