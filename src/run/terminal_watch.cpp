/*
 * Takes signals out of their usual delivery and answers them one by one on a dedicated thread.
 * start() blocks them and starts the loop in run(), which sleeps in poll until a signal, a byte
 * from wake() or the delay given by pace() ends the wait. Stop, continue and resize go to the host
 * under its lock; the other signals end the process through end_by(). stop() joins the loop before
 * it closes the descriptors the loop reads.
 */
#include "run/terminal_watch.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

namespace kestrin {

namespace {

void set_blocked(int sig, bool blocked) {
  sigset_t one;
  ::sigemptyset(&one);
  ::sigaddset(&one, sig);
  ::pthread_sigmask(blocked ? SIG_BLOCK : SIG_UNBLOCK, &one, nullptr);
}

bool is_default(int sig) {
  struct sigaction old {};
  if (::sigaction(sig, nullptr, &old) != 0) return false;
  // With SA_SIGINFO the handler is not kept in sa_handler, so the flag is tested first.
  return (old.sa_flags & SA_SIGINFO) == 0 && old.sa_handler == SIG_DFL;
}

}  // namespace

bool TerminalWatch::start(TerminalHost& host) {
  if (thread_.joinable()) return false;
  host_ = &host;
  ::sigemptyset(&watched_);
  for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGTSTP, SIGWINCH, SIGCONT})
    if (is_default(sig)) ::sigaddset(&watched_, sig);
  if (::pipe2(wake_, O_CLOEXEC | O_NONBLOCK) != 0) return false;
  ::pthread_sigmask(SIG_BLOCK, &watched_, &old_mask_);
  // The signals are blocked before the thread is made, so that it inherits the mask; left
  // unblocked there, they could take their default action instead of waiting for the signalfd.
  signal_fd_ = ::signalfd(-1, &watched_, SFD_CLOEXEC | SFD_NONBLOCK);
  if (signal_fd_ >= 0) {
    stopping_ = false;
    try {
      thread_ = std::thread([this] { run(); });
      return true;
    } catch (...) {
      ::close(signal_fd_);
      signal_fd_ = -1;
    }
  }
  ::pthread_sigmask(SIG_SETMASK, &old_mask_, nullptr);
  ::close(wake_[0]);
  ::close(wake_[1]);
  wake_[0] = wake_[1] = -1;
  return false;
}

void TerminalWatch::wake() {
  if (wake_[1] < 0) return;
  char b = 1;
  ssize_t ignored = ::write(wake_[1], &b, 1);  // a full pipe has woken it already
  (void)ignored;
}

void TerminalWatch::stop() {
  if (!thread_.joinable()) return;
  stopping_ = true;
  wake();
  thread_.join();
  ::close(signal_fd_);
  ::close(wake_[0]);
  ::close(wake_[1]);
  signal_fd_ = wake_[0] = wake_[1] = -1;
  ::pthread_sigmask(SIG_SETMASK, &old_mask_, nullptr);
}

void TerminalWatch::run() {
  for (;;) {
    int timeout;
    {
      std::lock_guard<std::recursive_timed_mutex> held(host_->lock());
      timeout = host_->pace();
    }
    pollfd p[2] = {{signal_fd_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
    if (::poll(p, 2, timeout) < 0) continue;
    if ((p[1].revents & POLLIN) != 0) {
      char drain[64];
      while (::read(wake_[0], drain, sizeof drain) > 0) {
      }
    }
    // Tested before a signal is read, so that one still pending is left for the mask stop()
    // restores.
    if (stopping_) return;
    signalfd_siginfo si;
    while (::read(signal_fd_, &si, sizeof si) == static_cast<ssize_t>(sizeof si)) {
      const int sig = static_cast<int>(si.ssi_signo);
      if (sig == SIGTSTP) {
        suspend();
      } else if (sig == SIGCONT) {
        std::lock_guard<std::recursive_timed_mutex> held(host_->lock());
        host_->resume(false);
      } else if (sig == SIGWINCH) {
        std::lock_guard<std::recursive_timed_mutex> held(host_->lock());
        host_->resized();
      } else {
        end_by(sig, host_);
      }
    }
  }
}

void TerminalWatch::suspend() {
  std::lock_guard<std::recursive_timed_mutex> held(host_->lock());
  host_->leave();
  // SIGTSTP is watched only while its action is the default one: stop.
  set_blocked(SIGTSTP, false);
  ::raise(SIGTSTP);  // returns once the process is continued
  set_blocked(SIGTSTP, true);
  if (::sigismember(&watched_, SIGCONT) == 1) {  // the SIGCONT that continued it is answered here
    sigset_t cont;
    ::sigemptyset(&cont);
    ::sigaddset(&cont, SIGCONT);
    // A zero timeout takes a SIGCONT that is pending and does not wait for one; left pending, it
    // would make run() call resume(false) after the resume(true) below.
    timespec now{};
    ::sigtimedwait(&cont, nullptr, &now);
  }
  host_->resume(true);
}

void TerminalWatch::end_by(int sig, TerminalHost* host) {
  if (host != nullptr) {
    // The mutex is recursive: a thread that already holds it gets it at once.
    std::unique_lock<std::recursive_timed_mutex> held(host->lock(), std::defer_lock);
    if (held.try_lock_for(std::chrono::seconds(1))) {
      host->leave();
      held.release();  // kept to the end: nothing draws after the terminal is given back
    } else {
      host->leave_now();
    }
  }
  // The signal ends the process only with its default action set and unblocked in this thread.
  // Should raise return, the exit status is the shell's number for it: 128 + 15 = 143 for SIGTERM.
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  ::sigemptyset(&dfl.sa_mask);
  ::sigaction(sig, &dfl, nullptr);
  set_blocked(sig, false);
  ::raise(sig);
  ::_exit(128 + sig);
}

}  // namespace kestrin
