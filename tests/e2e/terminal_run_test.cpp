// A whole run on a real terminal: kestrin in a tmux pane of 80 x 25, the
// parameter form read back from the pane, keys typed into it, signals sent
// to it. Skipped when tmux is not installed or cannot start.
#include <gtest/gtest.h>

#include <signal.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/small_inputs.h"
#include "support/test_support.h"
#include "support/tmux_pane.h"

namespace kestrin::test {
namespace {

namespace fs = std::filesystem;

TEST(TerminalRun, FormAtItsPlacesAndTypedLevelReachesTheLayers) {
  TempDir dir;
  write_inputs(dir.path());
  Pane pane(dir.path(), std::string("'") + KESTRIN_BINARY + "'; echo $? > status; sleep 60");
  TMUX_TEST_OR_SKIP(pane);

  ASSERT_TRUE(wait_until([&] { return pane.screen()[6].find("Minimum size") != std::string::npos; }));
  std::vector<std::string> s = pane.screen();
  EXPECT_EQ(s[5].substr(2, 35), " Percentile level (for citations)? ");
  EXPECT_EQ(s[6].substr(2, 35), " Minimum size of the sample/city?  ");
  EXPECT_EQ(s[5].substr(38, 10), "        25");
  EXPECT_EQ(s[6].substr(38, 10), "         1");
  EXPECT_EQ(s[17].substr(2, 10), " network.t");

  pane.keys({"5", "Enter", "Enter"});
  ASSERT_TRUE(wait_until([&] { return pane.screen()[10].find("Do you wish") != std::string::npos; }));
  EXPECT_EQ(pane.screen()[10].substr(1, 63), "Do you wish to run the program for generating the links? (Y/N) ");
  pane.keys({"Enter"});
  EXPECT_EQ(pane.file("status"), "0\n");
  // VPERC 5: the z-test layers say top-5%; only the most-cited patent is
  // marked (5% of 7 rounds to 0), so Paris has none of its links marked.
  std::string z = read_file(dir / "ztest.txt");
  EXPECT_NE(z.find("N of patents = 4; top-5% (obs/exp)=(0.0/0.2)"), std::string::npos) << visible(z);
  EXPECT_FALSE(fs::exists(dir / "coocc.dbf"));
}

// Ended by a signal at the form, kestrin gives the terminal back as it was
// (its modes as `stty -g` prints them, the shell's screen, not the
// alternate one) and then ends by that signal, so the shell's status is
// 128 + its number. Ctrl+C and Ctrl+\ are typed; the others are sent.
struct Ending {
  int sig;
  const char* key;  // typed, or nullptr: sent with kill()
  const char* status;
};

TEST(TerminalRun, EndingSignalsGiveTheTerminalBackAndTellTheShell) {
  const std::vector<Ending> cases = {
      {SIGINT, "C-c", "130\n"},
      {SIGTERM, nullptr, "143\n"},
      {SIGHUP, nullptr, "129\n"},
      {SIGQUIT, "C-\\", "131\n"},
  };
  for (const Ending& c : cases) {
    SCOPED_TRACE(c.status);
    TempDir dir;
    write_inputs(dir.path());
    Pane pane(dir.path(), std::string("ulimit -c 0; trap : INT QUIT; stty -g > before; "
                                      "sh -c 'echo $$ > pid; exec \"$0\"' '") +
                              KESTRIN_BINARY + "'; echo $? > status; stty -g > after; sleep 60");
    TMUX_TEST_OR_SKIP(pane);
    ASSERT_TRUE(wait_until([&] { return pane.screen()[6].find("Minimum size") != std::string::npos; }));
    EXPECT_EQ(pane.format("#{alternate_on}"), "1");
    pane.keys({"5"});
    if (c.key != nullptr) {
      pane.keys({c.key});
    } else {
      ASSERT_EQ(::kill(std::stoi(pane.file("pid")), c.sig), 0);
    }
    EXPECT_EQ(pane.file("status"), c.status);
    EXPECT_EQ(pane.file("after"), pane.file("before"));
    EXPECT_EQ(pane.format("#{alternate_on}"), "0");
    EXPECT_FALSE(fs::exists(dir / "geo2.txt"));  // ended at the form: nothing written
  }
}

}  // namespace
}  // namespace kestrin::test
