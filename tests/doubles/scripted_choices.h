// A ChoiceSource that answers the error report from a fixed list and
// records what it was asked; when the list runs out it answers Quit.
#pragma once

#include <cstddef>
#include <utility>
#include <vector>

#include "base/error.h"

namespace kestrin {

class ScriptedChoices : public ChoiceSource {
 public:
  explicit ScriptedChoices(std::vector<Choice> answers = {}) : answers_(std::move(answers)) {}
  Choice choose(const RuntimeError& error) override {
    asked_.push_back(error);
    if (next_ < answers_.size()) return answers_[next_++];
    return Choice::Quit;
  }
  const std::vector<RuntimeError>& asked() const { return asked_; }

 private:
  std::vector<Choice> answers_;
  std::size_t next_ = 0;
  std::vector<RuntimeError> asked_;
};

}  // namespace kestrin
