// The terminal console on a real terminal: a tmux pane of 80 x 25 runs the
// probe program; the test types keys into it and reads the pane back.
// Skipped when tmux is not installed.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/test_support.h"

namespace kestrin {
namespace {

bool have_tmux() { return std::system("command -v tmux >/dev/null 2>&1") == 0; }

// Polls `ready` for up to ten seconds.
bool wait_until(const std::function<bool()>& ready) {
  for (int i = 0; i < 200; ++i) {
    if (ready()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return ready();
}

// One tmux server of our own (its own socket) with one pane running the
// probe in `mode`; after the probe ends, its exit status and the terminal's
// modes are written to files and the pane stays.
class Pane {
 public:
  // With `redirected`, the probe's standard output goes to the file "stdout".
  explicit Pane(const std::string& mode, bool redirected = false) : sock_((dir_ / "sock").string()) {
    std::string script = std::string("trap : INT; '") + FORM_PROBE + "' " + mode + " '" + (dir_ / "out").string() +
                         "'" + (redirected ? " > '" + (dir_ / "stdout").string() + "'" : "") + "; echo $? > '" + (dir_ / "status").string() + "'; stty -a > '" +
                         (dir_ / "stty").string() + "'; sleep 60";
    tmux({"new-session", "-d", "-x", "80", "-y", "25", "-s", "probe", "/bin/sh", "-c", script});
  }
  ~Pane() { tmux({"kill-server"}); }

  std::vector<std::string> screen() {
    test::Result r = tmux({"capture-pane", "-p", "-t", "probe"});
    std::vector<std::string> lines;
    std::istringstream in(r.out);
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    lines.resize(25);
    return lines;
  }
  // The pane's row with its colours as escape sequences.
  std::string coloured_row(int row) {
    test::Result r = tmux({"capture-pane", "-e", "-p", "-t", "probe", "-S", std::to_string(row), "-E",
                           std::to_string(row)});
    return r.out;
  }
  void keys(std::vector<std::string> names) {
    names.insert(names.begin(), {"send-keys", "-t", "probe"});
    tmux(names);
  }
  bool shows(int row, const std::string& text) {
    return wait_until([&] { return screen()[static_cast<std::size_t>(row)] == text; });
  }
  std::string file(const char* name) {
    std::string text;
    wait_until([&] {
      std::error_code ec;
      if (!std::filesystem::exists(dir_ / name, ec)) return false;
      text = test::read_file(dir_ / name);
      return !text.empty() && text.back() == '\n';
    });
    return text;
  }

 private:
  test::Result tmux(std::vector<std::string> args) {
    args.insert(args.begin(), {"/bin/sh", "-c", "exec tmux -S \"$0\" -f /dev/null \"$@\"", sock_});
    return test::run_program(args, dir_.path(), "");
  }

  test::TempDir dir_;
  std::string sock_;
};

const std::string kPercentRow = "   Percentile level (for citations)?          25";
const std::string kSizeRow = "   Minimum size of the sample/city?            1";
const std::string kLastNote = "   network.txt and added to the file patents.txt and test.txt.";

bool modes_restored(const std::string& stty) {
  return std::regex_search(stty, std::regex("(^|\\s)icanon(\\s|$)")) &&
         std::regex_search(stty, std::regex("(^|\\s)echo(\\s|$)"));
}

TEST(Terminal, ParameterFormAtItsRowsAndColumns) {
  if (!have_tmux()) GTEST_SKIP() << "tmux is not installed";
  Pane pane("form");
  ASSERT_TRUE(pane.shows(5, kPercentRow)) << pane.screen()[5];
  std::vector<std::string> s = pane.screen();
  EXPECT_EQ(s[6], kSizeRow);
  EXPECT_EQ(s[10], "   *) expected samples smaller than 5 are not tested");
  EXPECT_EQ(s[17], kLastNote);
  for (int r : {0, 1, 2, 3, 4, 7, 8, 9, 14}) EXPECT_EQ(s[static_cast<std::size_t>(r)], "") << r;
  // Fields black on white, prompts white on black.
  std::string row5 = pane.coloured_row(5);
  EXPECT_NE(row5.find("\x1b[30m\x1b[47m        25"), std::string::npos) << test::visible(row5);

  pane.keys({"5", "Enter", "Enter"});
  EXPECT_EQ(pane.file("out"), "VPERC=5 VSIZE=1\n");
  ASSERT_TRUE(pane.shows(17, "   Please wait! " + kLastNote.substr(16)));
  s = pane.screen();
  EXPECT_EQ(s[5], "   Percentile level (for citations)?           5");
  EXPECT_EQ(s[6], kSizeRow);

  pane.keys({"Enter"});
  EXPECT_EQ(pane.file("status"), "0\n");
  EXPECT_TRUE(modes_restored(pane.file("stty")));
  EXPECT_TRUE(wait_until([&] {
    for (const std::string& l : pane.screen())
      if (l == "restored") return true;
    return false;
  }));
}

TEST(Terminal, ScreenOnTheTerminalWhenStandardOutputIsRedirected) {
  if (!have_tmux()) GTEST_SKIP() << "tmux is not installed";
  Pane pane("form", true);
  ASSERT_TRUE(pane.shows(5, kPercentRow));
  pane.keys({"Enter", "Enter"});
  EXPECT_EQ(pane.file("out"), "VPERC=25 VSIZE=1\n");
  pane.keys({"Enter"});
  EXPECT_EQ(pane.file("status"), "0\n");
  EXPECT_EQ(pane.file("stdout"), "restored\n");
  EXPECT_TRUE(modes_restored(pane.file("stty")));
}

TEST(Terminal, EditingKeysOfTheTerminal) {
  if (!have_tmux()) GTEST_SKIP() << "tmux is not installed";
  Pane pane("form");
  ASSERT_TRUE(pane.shows(5, kPercentRow));
  pane.keys({"IC"});
  ASSERT_TRUE(pane.shows(0, std::string(60, ' ') + "Ins"));
  pane.keys({"IC"});
  ASSERT_TRUE(pane.shows(0, ""));
  // "        25": End, Backspace takes the 2, Home, 3 overwrites: "3       5 " is 35.
  pane.keys({"End", "BSpace", "Home", "3", "Enter"});
  // "         1": End, Ctrl+Left back to the first column, 7: "7        1" is 71.
  pane.keys({"End", "C-Left", "7", "Enter"});
  EXPECT_EQ(pane.file("out"), "VPERC=35 VSIZE=71\n");
  pane.keys({"Enter"});
  EXPECT_EQ(pane.file("status"), "0\n");
}

TEST(Terminal, ControlKeysOfTheTerminal) {
  if (!have_tmux()) GTEST_SKIP() << "tmux is not installed";
  Pane pane("form");
  ASSERT_TRUE(pane.shows(5, kPercentRow));
  // 9 undone by Ctrl+U; Ctrl+Y from the ninth column leaves nothing: 0.
  pane.keys({"9", "C-u", "End", "Left", "C-y", "Enter"});
  // 4 in the second field, Shift+Tab back to the first, Ctrl+W ends the form.
  pane.keys({"4", "BTab", "C-w"});
  EXPECT_EQ(pane.file("out"), "VPERC=0 VSIZE=4\n");
  pane.keys({"Enter"});
  EXPECT_EQ(pane.file("status"), "0\n");
}

TEST(Terminal, EscInTheSecondFieldKeepsItsValue) {
  if (!have_tmux()) GTEST_SKIP() << "tmux is not installed";
  Pane pane("form");
  ASSERT_TRUE(pane.shows(5, kPercentRow));
  pane.keys({"Right", "3", "Tab", "4"});
  ASSERT_TRUE(pane.shows(6, "   Minimum size of the sample/city?   4"));
  pane.keys({"Escape"});
  EXPECT_EQ(pane.file("out"), "VPERC=325 VSIZE=1\n");
  EXPECT_EQ(pane.screen()[6], kSizeRow);
  pane.keys({"Enter"});
  EXPECT_EQ(pane.file("status"), "0\n");
}

TEST(Terminal, CtrlCEndsTheRunWithTheTerminalRestored) {
  if (!have_tmux()) GTEST_SKIP() << "tmux is not installed";
  Pane pane("form");
  ASSERT_TRUE(pane.shows(5, kPercentRow));
  pane.keys({"5", "C-c"});
  EXPECT_EQ(pane.file("status"), "130\n");
  EXPECT_TRUE(modes_restored(pane.file("stty")));
}

TEST(Terminal, MessageBoxInTheMiddleInItsColours) {
  if (!have_tmux()) GTEST_SKIP() << "tmux is not installed";
  Pane pane("box");
  const std::string dots(19, '.'), rest(20, '.');
  ASSERT_TRUE(pane.shows(10, dots + "  Error DBFNTX/1001  Open error: ti.dbf  " + rest));
  std::vector<std::string> s = pane.screen();
  EXPECT_EQ(s[8], std::string(80, '.'));
  EXPECT_EQ(s[11], dots + std::string(14, ' ') + "(DOS Error 2)" + std::string(14, ' ') + rest);
  EXPECT_EQ(s[13], dots + std::string(8, ' ') + "Quit    Retry    Default" + std::string(9, ' ') + rest);
  std::string row13 = pane.coloured_row(13);
  EXPECT_NE(row13.find("\x1b[41m"), std::string::npos) << test::visible(row13);
  EXPECT_NE(row13.find("\x1b[44m Quit "), std::string::npos) << test::visible(row13);

  pane.keys({"Right"});
  EXPECT_TRUE(wait_until([&] { return pane.coloured_row(13).find("\x1b[44m Retry ") != std::string::npos; }));
  pane.keys({"Escape"});  // shown again, the highlight back on Quit
  EXPECT_TRUE(wait_until([&] { return pane.coloured_row(13).find("\x1b[44m Quit ") != std::string::npos; }));
  pane.keys({"Tab", "Enter"});
  EXPECT_EQ(pane.file("out"), "Retry\n");
  ASSERT_TRUE(pane.shows(10, std::string(80, '.')));  // what the box covered is back
  pane.keys({"Enter"});
  EXPECT_EQ(pane.file("status"), "0\n");
}

TEST(Terminal, EchoScrollsOnTheLastRowAndCutsAtTheEdge) {
  if (!have_tmux()) GTEST_SKIP() << "tmux is not installed";
  Pane pane("echo");
  EXPECT_EQ(pane.file("out"), "echoed\n");
  // Thirty lines from row 1 and one more: seven rows scrolled away.
  ASSERT_TRUE(pane.shows(24, std::string(80, 'x')));
  std::vector<std::string> s = pane.screen();
  for (int r = 0; r < 24; ++r) EXPECT_EQ(s[static_cast<std::size_t>(r)], "line " + std::to_string(r + 7)) << r;
  pane.keys({"Enter"});
  EXPECT_EQ(pane.file("status"), "0\n");
}

}  // namespace
}  // namespace kestrin
