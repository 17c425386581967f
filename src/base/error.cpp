/*
 * Formats failures as text and settles what happens after one. attempt runs an operation and
 * passes its failure to raise, which asks the source for a choice. Retry and Default come back as
 * return values, while Quit leaves as a thrown QuitRun holding the error and the frames, from
 * which report builds the final text.
 */
#include "base/error.h"

namespace kestrin {

std::string RuntimeError::message() const {
  std::string m = warning ? "Warning" : "Error";
  m += ' ';
  m += subsystem.empty() ? "???" : subsystem;
  m += '/';
  m += code == 0 ? std::string("???") : std::to_string(code);
  if (!description.empty()) {
    m += "  ";
    m += description;
  }
  if (!filename.empty()) {
    m += ": ";
    m += filename;
  } else if (!operation.empty()) {
    m += ": ";
    m += operation;
  }
  if (!detail.empty()) {
    m += " (";
    m += detail;
    m += ')';
  }
  return m;
}

std::string RuntimeError::os_line() const {
  if (os_code == 0) return "";
  return "(DOS Error " + std::to_string(os_code) + ")";
}

std::vector<Choice> RuntimeError::choices() const {
  std::vector<Choice> c{Choice::Quit};
  if (can_retry) c.push_back(Choice::Retry);
  if (can_default) c.push_back(Choice::Default);
  return c;
}

const char* choice_name(Choice c) {
  switch (c) {
    case Choice::Quit: return "Quit";
    case Choice::Retry: return "Retry";
    case Choice::Default: return "Default";
  }
  return "Quit";
}

void CallStack::push(std::string name, int line) { frames_.push_back({std::move(name), line}); }

void CallStack::pop() {
  if (!frames_.empty()) frames_.pop_back();
}

void CallStack::set_line(int line) {
  if (!frames_.empty()) frames_.back().line = line;
}

std::string QuitRun::report() const {
  std::string r = "\r\n";
  r += error.message();
  if (error.os_code != 0) {
    r += ' ';
    r += error.os_line();
  }
  auto called_from = [&r](const std::string& name, int line) {
    r += "\r\nCalled from ";
    r += name;
    r += '(';
    r += std::to_string(line);
    r += ")  ";
  };
  if (!error.routine.empty()) called_from(error.routine, 0);
  // Frames are stored outermost first, so walking backwards prints the innermost routine right
  // after the failed operation.
  for (auto it = trace.rbegin(); it != trace.rend(); ++it) called_from(it->name, it->line);
  return r;
}

Choice ErrorReport::raise(const RuntimeError& error) {
  Choice c = source_->choose(error);
  bool allowed = c == Choice::Quit || (c == Choice::Retry && error.can_retry) ||
                 (c == Choice::Default && error.can_default);
  // A choice the error did not offer counts as Quit. The frames are copied here, before unwinding
  // lets Routine destructors pop them.
  if (!allowed || c == Choice::Quit) throw QuitRun{error, stack_.frames()};
  return c;
}

bool ErrorReport::attempt(const std::function<std::optional<RuntimeError>()>& op) {
  for (;;) {
    std::optional<RuntimeError> failure = op();
    if (!failure) return true;
    // Retry goes round again, with no limit on the number of attempts; Quit does not return here,
    // as raise throws.
    if (raise(*failure) == Choice::Default) return false;
  }
}

}  // namespace kestrin
