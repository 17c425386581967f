// A fresh folder with work areas over it, and scripted answers to the error
// report, for the tests of the table layer.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/error.h"
#include "doubles/scripted_choices.h"
#include "support/dbf_fixture.h"
#include "support/test_support.h"
#include "tables/work_areas.h"

namespace kestrin::test {

// "message|os line|choices" of a report, e.g.
// "Error DBFNTX/1001  Open error: ti.dbf|(DOS Error 2)|Quit Retry Default".
inline std::string describe(const RuntimeError& e) {
  std::string s = e.message() + "|" + e.os_line() + "|";
  std::vector<Choice> c = e.choices();
  for (std::size_t i = 0; i < c.size(); ++i) s += (i ? " " : "") + std::string(choice_name(c[i]));
  return s;
}

class AreasTest : public ::testing::Test {
 protected:
  // The answers the error report gets from now on (Quit when they run out).
  void answer(std::vector<Choice> answers) {
    script_ = std::make_unique<ScriptedChoices>(std::move(answers));
    errors.set_source(*script_);
  }
  const std::vector<RuntimeError>& asked() const { return script_->asked(); }
  std::string last_asked() const { return asked().empty() ? "nothing asked" : describe(asked().back()); }

  // Runs f and gives the report that "Quit" ended it with, or "no quit".
  std::string quit_of(const std::function<void()>& f) {
    try {
      f();
    } catch (const QuitRun& q) {
      return describe(q.error);
    }
    return "no quit";
  }

  std::filesystem::path file(const std::string& name) const { return dir.path() / name; }

  TempDir dir;
  std::unique_ptr<ScriptedChoices> script_ = std::make_unique<ScriptedChoices>();
  ErrorReport errors{*script_};
  WorkAreas areas{dir.path(), errors};
};

}  // namespace kestrin::test
