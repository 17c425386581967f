// The run-time error report: one value that describes a failed operation, and
// one mechanism through which every failing operation of the program goes.
//
// A failing operation builds a RuntimeError and hands it to ErrorReport::raise
// (or runs itself through ErrorReport::attempt). The report asks its
// ChoiceSource (the console's message box in the program, or standard
// error in the tools that run without a console; tests set their own) which of the allowed choices to take:
//   Retry   -> raise returns Choice::Retry and the operation tries again;
//   Default -> raise returns Choice::Default and the operation returns its
//              failure result;
//   Quit    -> raise throws QuitRun, which main turns into the report on the
//              standard error stream and exit status 1.
// Division by zero never comes here (it yields 0 without a message).
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace kestrin {

enum class Choice { Quit, Retry, Default };

// A failure, built with named fields, e.g.
//   RuntimeError{.subsystem = "DBFNTX", .code = 1011, .description = "Write error",
//                .filename = "geo.dbf", .os_code = 28, .can_retry = true,
//                .can_default = true, .routine = "FIELDPUT"}
struct RuntimeError {
  bool warning = false;          // "Warning" instead of "Error"
  std::string subsystem;         // "DBFNTX", "DELIM", "BASE", "DBCMD", "TERM"; empty -> "???"
  int code = 0;                  // subsystem's error number; 0 -> "???"
  std::string description;       // "Open error", "Create error", ...
  std::string filename;          // attached file name, if any
  std::string operation;         // attached operation name (used when no file name)
  std::string detail;            // what is wrong, shown in brackets after them; empty: nothing
  int os_code = 0;               // operating system's code; 0 = none reported
  bool can_retry = false;        // offers "Retry"
  bool can_default = false;      // offers "Default"
  std::string routine;           // the library operation that failed, for "Called from X(0)"

  // "Error DBFNTX/1001  Open error: ti.dbf", or with a detail
  // "Error DBFNTX/1012  Corruption detected: ti.dbf (record length 0)"
  std::string message() const;
  // "(DOS Error 2)", or empty when no os_code was reported.
  std::string os_line() const;
  // "Quit", then "Retry" and "Default" as allowed.
  std::vector<Choice> choices() const;
};

const char* choice_name(Choice c);  // "Quit", "Retry", "Default"

// Who answers the report: the console's message box, or a test script.
class ChoiceSource {
 public:
  virtual ~ChoiceSource() = default;
  // Shows the error and returns one of error.choices().
  virtual Choice choose(const RuntimeError& error) = 0;
};

// Routines active at a failure, innermost last. The driver and COOCC push
// themselves and keep their current line up to date; library operations are
// named by RuntimeError::routine.
struct Frame {
  std::string name;
  int line = 0;
};

class CallStack {
 public:
  void push(std::string name, int line);
  void pop();
  void set_line(int line);  // line of the innermost routine
  const std::vector<Frame>& frames() const { return frames_; }

 private:
  std::vector<Frame> frames_;
};

// RAII frame: `Routine r(stack, "COOCC", __LINE__);`
class Routine {
 public:
  Routine(CallStack& stack, std::string name, int line) : stack_(stack) {
    stack_.push(std::move(name), line);
  }
  ~Routine() { stack_.pop(); }
  Routine(const Routine&) = delete;
  Routine& operator=(const Routine&) = delete;

 private:
  CallStack& stack_;
};

// Thrown by ErrorReport::raise when the user takes "Quit".
struct QuitRun {
  RuntimeError error;
  std::vector<Frame> trace;  // outermost first, as CallStack holds them
  // The bytes written to the standard error stream: CR LF, the message,
  // " (DOS Error n)" when an OS code was reported, then for each routine from
  // the failing operation outward: CR LF "Called from NAME(LINE)  ".
  std::string report() const;
};

class ErrorReport {
 public:
  explicit ErrorReport(ChoiceSource& source) : source_(&source) {}

  // Asks for a choice; Quit throws QuitRun. Returns Retry or Default.
  Choice raise(const RuntimeError& error);

  // The one way to retry an operation: runs `op` until it succeeds, `op`
  // returning std::nullopt on success or the error to report. Returns true
  // on success, false when "Default" was taken ("Quit" throws).
  bool attempt(const std::function<std::optional<RuntimeError>()>& op);

  // The table library's network-error flag: set by the failures that are
  // handled without a box (a table held by another process). Never read by
  // the stages.
  void set_net_error() { net_error_ = true; }
  bool net_error() const { return net_error_; }

  CallStack& stack() { return stack_; }
  void set_source(ChoiceSource& source) { source_ = &source; }

 private:
  ChoiceSource* source_;
  CallStack stack_;
  bool net_error_ = false;
};

}  // namespace kestrin
