// The signals a console on a terminal must answer, watched on a thread of
// their own, so that they are answered at once whatever the run is doing:
//
//   Ctrl+Z (SIGTSTP)   the terminal given back, the process stopped; when it
//                      is continued (fg), the terminal taken again and the
//                      screen drawn anew
//   SIGCONT otherwise  (a stop the process did not make) the same taking again
//   SIGWINCH           the screen drawn anew for the window's new size
//   SIGINT, SIGTERM,   the terminal given back, then the process ended by the
//   SIGHUP, SIGQUIT    signal itself, so that its status tells the shell
//                      (130, 143, 129, 131)
//
// and, between signals, drawing that the console holds back is shown when
// it is due. A signal that was ignored when the watch started (nohup, a
// background job of a shell without job control) stays ignored and is not
// watched. The watched signals are blocked in the thread that starts the
// watch (and the threads it starts later) and read through a signalfd; stop()
// gives them back as they were, and any that came meanwhile then takes its
// usual effect.
//
// Every call into the console is made with the console's lock held, the
// same lock its own drawing takes, so the watch never draws over it. When
// the lock cannot be had within a second (output held by Ctrl+S), an ending
// signal gives the terminal back through leave_now, which only writes bytes
// prepared beforehand and sets the terminal's modes.
#pragma once

#include <signal.h>

#include <atomic>
#include <mutex>
#include <thread>

namespace kestrin {

class TerminalHost {
 public:
  virtual ~TerminalHost() = default;
  virtual std::recursive_timed_mutex& lock() = 0;
  // Gives the terminal back as it was found (before a stop or an end).
  virtual void leave() = 0;
  // Takes it again after the process was continued and draws the screen;
  // `left` tells whether leave() came before.
  virtual void resume(bool left) = 0;
  // The window's size may have changed.
  virtual void resized() = 0;
  // Shows held-back drawing once it is due; the milliseconds until the next
  // is due, or -1 when nothing waits.
  virtual int pace() { return -1; }
  // Gives the terminal back without taking the lock.
  virtual void leave_now() = 0;
};

class TerminalWatch {
 public:
  TerminalWatch() = default;
  ~TerminalWatch() { stop(); }
  TerminalWatch(const TerminalWatch&) = delete;
  TerminalWatch& operator=(const TerminalWatch&) = delete;

  // False when the watch could not be set up (nothing is changed then).
  bool start(TerminalHost& host);
  // Makes the watch ask pace() again (drawing was held back).
  void wake();
  // Ends the thread and gives the signals back. Not with the host's lock held.
  void stop();

  // Gives the terminal of `host` back (when not null) and ends the process by
  // `sig`, from any thread.
  [[noreturn]] static void end_by(int sig, TerminalHost* host);

 private:
  void run();
  void suspend();

  TerminalHost* host_ = nullptr;
  int signal_fd_ = -1;
  int wake_[2] = {-1, -1};
  sigset_t watched_{};
  sigset_t old_mask_{};
  std::atomic<bool> stopping_{false};
  std::thread thread_;
};

}  // namespace kestrin
