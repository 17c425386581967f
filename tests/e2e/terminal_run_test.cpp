// A whole run on a real terminal: kestrin in a tmux pane of 80 x 25, the
// parameter form read back from the pane, keys typed into it. Skipped when
// tmux is not installed.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/small_inputs.h"
#include "support/test_support.h"

namespace kestrin::test {
namespace {

namespace fs = std::filesystem;

bool have_tmux() { return std::system("command -v tmux >/dev/null 2>&1") == 0; }

bool wait_until(const std::function<bool()>& ready) {
  for (int i = 0; i < 300; ++i) {
    if (ready()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return ready();
}

class Pane {
 public:
  explicit Pane(const fs::path& folder) : folder_(folder), sock_((folder / "tmux.sock").string()) {
    std::string script = std::string("'") + KESTRIN_BINARY + "'; echo $? > status; sleep 60";
    tmux({"new-session", "-d", "-x", "80", "-y", "25", "-c", folder.string(), "-s", "run", "/bin/sh", "-c", script});
  }
  ~Pane() { tmux({"kill-server"}); }

  std::vector<std::string> screen() {
    std::vector<std::string> lines;
    std::istringstream in(tmux({"capture-pane", "-p", "-t", "run"}).out);
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    lines.resize(25);
    return lines;
  }
  void keys(const std::vector<std::string>& names) {
    std::vector<std::string> args{"send-keys", "-t", "run"};
    args.insert(args.end(), names.begin(), names.end());
    tmux(args);
  }
  bool ended() const { return fs::exists(folder_ / "status"); }

 private:
  Result tmux(std::vector<std::string> args) {
    args.insert(args.begin(), {"/usr/bin/env", "tmux", "-S", sock_});
    return run_program(args, folder_, "");
  }
  fs::path folder_;
  std::string sock_;
};

TEST(TerminalRun, FormAtItsPlacesAndTypedLevelReachesTheLayers) {
  if (!have_tmux()) GTEST_SKIP() << "tmux is not installed";
  TempDir dir;
  write_inputs(dir.path());
  Pane pane(dir.path());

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
  ASSERT_TRUE(wait_until([&] { return pane.ended(); }));
  EXPECT_EQ(read_file(dir / "status"), "0\n");
  // VPERC 5: the z-test layers say top-5%; only the most-cited patent is
  // marked (5% of 7 rounds to 0), so Paris has none of its links marked.
  std::string z = read_file(dir / "ztest.txt");
  EXPECT_NE(z.find("N of patents = 4; top-5% (obs/exp)=(0.0/0.2)"), std::string::npos) << visible(z);
  EXPECT_FALSE(fs::exists(dir / "coocc.dbf"));
}

}  // namespace
}  // namespace kestrin::test
