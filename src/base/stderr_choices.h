// Who answers the error report in the tools that run without a console
// (kestrin-map, kestrin-export): each failure is told on standard error as
// "PROGRAM: MESSAGE" (with the OS line when there is one) and skipped where
// it may be ("Default"); any other ends the program ("Quit").
#pragma once

#include <string>

#include "base/error.h"

namespace kestrin {

class StderrChoices : public ChoiceSource {
 public:
  explicit StderrChoices(std::string program) : program_(std::move(program)) {}
  Choice choose(const RuntimeError& error) override;

 private:
  std::string program_;
};

}  // namespace kestrin
