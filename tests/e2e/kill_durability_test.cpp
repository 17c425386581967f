// A run killed while it waits leaves on disk every field value it had set:
// the table files are changed at once, not when a table is closed.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "support/dbf_fixture.h"
#include "support/small_inputs.h"
#include "support/test_support.h"

namespace kestrin::test {
namespace {

namespace fs = std::filesystem;

TEST(KilledRun, FieldValuesSetBeforeTheKillAreInTheFiles) {
  TempDir dir;
  write_inputs(dir.path());
  // Patents without their number texts yet, and 2047 towns: the links
  // generation numbers the patents and names the towns, then cannot create
  // matrix.dbf and waits in its error box.
  write_dbf(dir / "ti.dbf", {{"PATNR", 'C', 10}, {"NR", 'C', 8}, {"TC", 'N', 6}},
            {{{"P1", "", "9"}}, {{"P2", "", "7"}}, {{"P3", "", "7"}}});
  std::vector<Word> words;
  for (int i = 1; i <= 2047; ++i) words.push_back({"Town" + std::to_string(i) + ", XX", "1.00000", "1", "1"});
  write_words(dir.path(), words);

  int keys[2];
  ASSERT_EQ(::pipe(keys), 0);
  const fs::path err = dir / "stderr";
  pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    int e = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int o = ::open("/dev/null", O_WRONLY);
    if (e < 0 || o < 0 || ::dup2(keys[0], 0) < 0 || ::dup2(o, 1) < 0 || ::dup2(e, 2) < 0) ::_exit(126);
    ::close(keys[0]);
    ::close(keys[1]);
    if (::chdir(dir.path().c_str()) != 0) ::_exit(126);
    ::execl(KESTRIN_BINARY, KESTRIN_BINARY, static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(keys[0]);
  ASSERT_EQ(::write(keys[1], "\r\ry", 3), 3);  // the input stays open: the box waits

  bool waiting = false;
  for (int i = 0; i < 400 && !waiting; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
    waiting = fs::exists(err) && read_file(err).find("Create error: matrix") != std::string::npos;
  }
  ::kill(pid, SIGKILL);
  int status = 0;
  ::waitpid(pid, &status, 0);
  ::close(keys[1]);
  ASSERT_TRUE(waiting) << read_file(err);

  DbfContents ti = read_dbf(dir / "ti.dbf");
  ASSERT_EQ(ti.rows.size(), 3u);
  for (std::size_t r = 0; r < 3; ++r) EXPECT_EQ(ti.rows[r].values[1], "n" + std::to_string(r + 1) + "      ");
  DbfContents temp2 = read_dbf(dir / "temp2.dbf");
  EXPECT_EQ(temp2.rows[0].values[1], "n1      ");   // P1
  EXPECT_EQ(temp2.rows[12].values[1], "        ");  // P9 is no patent of ti.dbf
  DbfContents w = read_dbf(dir / "words.dbf");
  ASSERT_EQ(w.rows.size(), 2047u);
  EXPECT_EQ(w.rows[0].values[1], "v1      ");
  EXPECT_EQ(w.rows[2046].values[1], "v2047   ");
}

}  // namespace
}  // namespace kestrin::test
