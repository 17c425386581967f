// A run killed while it waits leaves on disk every field value it had set:
// the table files are changed at once, not when a table is closed, and so
// are tables of any size.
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

// The patents: three that the links name, and as many more (named by no
// link) as make the table `bytes` long at least, by a blank field that
// widens each record.
void write_patents(const fs::path& dir, std::size_t bytes) {
  std::vector<Col> cols{{"PATNR", 'C', 10}, {"NR", 'C', 8}, {"TC", 'N', 6}};
  std::vector<Row> rows{{{"P1", "", "9"}}, {{"P2", "", "7"}}, {{"P3", "", "7"}}};
  if (bytes > 0) {
    const int pad = 60000;
    cols.push_back({"PAD", 'C', pad});
    for (Row& r : rows) r.values.emplace_back();
    while (rows.size() * (1 + 10 + 8 + 6 + pad) < bytes)
      rows.push_back({{"Q" + std::to_string(rows.size() + 1), "", "1", ""}});
  }
  write_dbf(dir / "ti.dbf", cols, rows);
}

struct Case {
  const char* what;
  std::size_t ti_bytes;  // 0: three records
};

class KilledRun : public ::testing::TestWithParam<Case> {};

// Patents without their number texts yet, and 2047 towns: the links
// generation numbers the patents and names the towns, then cannot create
// matrix.dbf and waits in its error box, where the run is killed.
TEST_P(KilledRun, FieldValuesSetBeforeTheKillAreInTheFiles) {
  TempDir dir;
  write_inputs(dir.path());
  write_patents(dir.path(), GetParam().ti_bytes);
  std::vector<Word> words;
  for (int i = 1; i <= 2047; ++i) words.push_back({"Town" + std::to_string(i) + ", XX", "1.00000", "1", "1"});
  write_words(dir.path(), words);
  ASSERT_GE(fs::file_size(dir / "ti.dbf"), GetParam().ti_bytes);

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
  ASSERT_GE(ti.rows.size(), 3u);
  for (std::size_t r = 0; r < ti.rows.size(); ++r) {
    std::string nr = "n" + std::to_string(r + 1);
    nr.resize(8, ' ');
    ASSERT_EQ(ti.rows[r].values[1], nr) << "record " << r + 1;
  }
  DbfContents temp2 = read_dbf(dir / "temp2.dbf");
  EXPECT_EQ(temp2.rows[0].values[1], "n1      ");   // P1
  EXPECT_EQ(temp2.rows[12].values[1], "        ");  // P9 is no patent of ti.dbf
  DbfContents w = read_dbf(dir / "words.dbf");
  ASSERT_EQ(w.rows.size(), 2047u);
  EXPECT_EQ(w.rows[0].values[1], "v1      ");
  EXPECT_EQ(w.rows[2046].values[1], "v2047   ");
}

// The second table is larger than 48 MiB, beyond which tables were once
// changed by a write per field instead of through the mapping.
INSTANTIATE_TEST_SUITE_P(Tables, KilledRun,
                         ::testing::Values(Case{"Small", 0}, Case{"OfFiftyMegabytes", 50u << 20}),
                         [](const auto& info) { return std::string(info.param.what); });

}  // namespace
}  // namespace kestrin::test
