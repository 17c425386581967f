// Two processes in one folder. A second kestrin started while one runs
// there is turned away before it writes anything, and the first run leaves
// the files of an undisturbed run. The first run is held still at a chosen
// write by the write seam (stop:N: it stops itself, and goes on when
// continued), so the second one meets it in a known stage.
//
// Another program that holds a table (an exclusive lock, as the tool chain's
// programs take) makes the open fail silently; the first operation on the
// empty work area is then reported and the run ends after "Quit".
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/file.h>

#include <memory>
#include <string>
#include <vector>

#include "e2e/seam_runs.h"
#include "support/small_inputs.h"
#include "support/test_support.h"

namespace kestrin::test {
namespace {

namespace fs = std::filesystem;

const char kKeys[] = "\r\ry";  // default parameters; generate the links
const char kTurnedAway[] =
    "Error KESTRIN/3  Folder in use by another run\n(DOS Error 32)\n[Quit]  Retry\n"
    "\r\nError KESTRIN/3  Folder in use by another run (DOS Error 32)";

struct Baseline {
  TempDir inputs, io;
  Snapshot outputs;
  std::vector<WriteStretch> log;

  Baseline() {
    write_sample_folder(inputs.path(), 60, 400);
    TempDir dir;
    copy_folder(inputs.path(), dir.path());
    Ran r = run_kestrin(dir.path(), io.path(), kKeys, "count");
    if (r.status != 0) throw std::runtime_error("the undisturbed run failed: " + r.err);
    outputs = snapshot(dir.path());
    log = write_log(r.err);
  }
};

Baseline& baseline() {
  static std::unique_ptr<Baseline> b = std::make_unique<Baseline>();
  return *b;
}

// Where the first run is held: just before a write (write_to: the k-th
// write to the file from the first write to `after` on; -1 the middle one).
struct Hold {
  const char* name;
  const char* file;
  const char* after;
  int which;
};
const Hold kHolds[] = {
    {"BeforeTheGeocoderCopy", "geo2.txt", "", 1},                  // no table open yet
    {"NumberingThePatents", "ti.dbf", "", -1},                     // ti.dbf, temp2.dbf, words.dbf open
    {"WritingTheLinkMatrix", "cooccnew.dbf", "", -1},              // coocc.dbf not there yet
    {"ExportingTheLinkMatrix", "temp.txt", "", -1},                // the spool temp.txt half written
    {"LoadingTheLocations", "geo.dbf", "", -1},                    // geo2.txt being read
    {"WritingThePercentileLayer", "temp.txt", "word.ntx", -1},     // temp.txt again
    {"MarkingTheTopCited", "ti.dbf", "tc.ntx", 1},
    {"WritingTheNetwork", "network.txt", "word2.ntx", -1},
    {"AppendingTheNetwork", "iztest.txt.new", "network.txt", 1},
};

class SecondRun : public ::testing::TestWithParam<Hold> {};

TEST_P(SecondRun, IsTurnedAwayAndTheFirstLeavesTheFilesOfAnUndisturbedRun) {
  const Hold& h = GetParam();
  const Baseline& b = baseline();
  const std::uint64_t at = write_to(b.log, h.file, h.after, h.which);

  TempDir dir, io;
  copy_folder(b.inputs.path(), dir.path());
  KestrinProcess first(dir.path(), io.path(), kKeys, "stop:" + std::to_string(at), "first");
  ASSERT_TRUE(first.wait_stopped()) << "the first run ended before write " << at << ": " << first.err();
  const Snapshot held = snapshot(dir.path());

  Ran second = run_kestrin(dir.path(), io.path(), kKeys, "", "second");
  EXPECT_EQ(second.status, 1);
  EXPECT_THAT(second.err, ::testing::StartsWith(kTurnedAway));
  // It wrote nothing: the folder is as the held run left it.
  EXPECT_EQ(snapshot_difference(held, snapshot(dir.path())), "");

  first.resume();
  EXPECT_EQ(first.wait(), 0) << first.err();
  EXPECT_EQ(snapshot_difference(b.outputs, snapshot(dir.path())), "");
}

INSTANTIATE_TEST_SUITE_P(Stages, SecondRun, ::testing::ValuesIn(kHolds),
                         [](const auto& info) { return std::string(info.param.name); });

// "Retry" in the box once the first run has ended: the second run then
// runs as usual.
TEST(SecondRun, RetriedAfterTheFirstEndedRunsAsUsual) {
  const Baseline& b = baseline();
  TempDir dir, io;
  copy_folder(b.inputs.path(), dir.path());
  KestrinProcess first(dir.path(), io.path(), kKeys, "stop:1", "first");
  ASSERT_TRUE(first.wait_stopped());

  int keys[2];
  ASSERT_EQ(::pipe2(keys, O_CLOEXEC), 0);
  KestrinProcess second(dir.path(), io.path(), "", "", "second", 0, keys[0]);
  ::close(keys[0]);
  // The second run waits in its box for a key.
  for (int i = 0; i < 3000 && second.err().find("[Quit]  Retry\n") == std::string::npos; ++i) ::usleep(10000);
  ASSERT_THAT(second.err(), ::testing::StartsWith("Error KESTRIN/3  Folder in use by another run\n"));

  first.resume();
  EXPECT_EQ(first.wait(), 0) << first.err();
  const std::string answer = std::string("r") + kKeys;
  ASSERT_EQ(::write(keys[1], answer.data(), answer.size()), static_cast<ssize_t>(answer.size()));
  ::close(keys[1]);
  EXPECT_EQ(second.wait(), 0) << second.err();
  EXPECT_EQ(snapshot_difference(b.outputs, snapshot(dir.path())), "");
}

// Two runs started together, again and again: one runs, the other is turned
// away or runs after it; the folder always ends as after one run.
TEST(TwoRuns, StartedTogetherLeaveTheFilesOfOne) {
  const Baseline& b = baseline();
  for (int round = 0; round < 6; ++round) {
    TempDir dir, io;
    copy_folder(b.inputs.path(), dir.path());
    KestrinProcess one(dir.path(), io.path(), kKeys, "", "one");
    KestrinProcess two(dir.path(), io.path(), kKeys, "", "two");
    const int s1 = one.wait(), s2 = two.wait();
    EXPECT_TRUE(s1 == 0 || s2 == 0) << one.err() << two.err();
    if (s1 != 0) { EXPECT_THAT(one.err(), ::testing::StartsWith(kTurnedAway)); }
    if (s2 != 0) { EXPECT_THAT(two.err(), ::testing::StartsWith(kTurnedAway)); }
    EXPECT_EQ(snapshot_difference(b.outputs, snapshot(dir.path())), "") << "round " << round;
  }
}

// Another program holds a table: the open fails without a box, the next
// operation on the empty work area is reported, and the table is untouched.
struct Held {
  const char* name;
  const char* table;
  bool link_matrix;   // coocc.dbf given
  const char* keys;
};
const Held kHeld[] = {
    {"PatentTable", "ti.dbf", false, "\r\r\r"},
    {"PatentTableWhenGenerating", "ti.dbf", false, "\r\ry"},
    {"LinkTable", "temp2.dbf", false, "\r\r\r"},
    {"LinkMatrix", "coocc.dbf", true, "\r\r"},
};

class TableHeldElsewhere : public ::testing::TestWithParam<Held> {};

TEST_P(TableHeldElsewhere, OpenFailsSilentlyThenTheEmptyAreaIsReported) {
  const Held& h = GetParam();
  TempDir dir, io;
  write_inputs(dir.path());
  if (h.link_matrix) write_link_matrix(dir.path());
  const std::string before = read_file(dir / h.table);
  int fd = ::open((dir / h.table).c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);

  Ran r = run_kestrin(dir.path(), io.path(), h.keys);
  ::close(fd);
  EXPECT_EQ(r.status, 1);
  EXPECT_THAT(r.err, ::testing::MatchesRegex("Error DBCMD/2001  Workarea not in use: [A-Z_]+\n\\[Quit\\]\n"
                                             "\r\nError DBCMD/2001  Workarea not in use: [A-Z_]+"
                                             "(\r\nCalled from [A-Z_]+\\([0-9]+\\)  )+"));
  EXPECT_THAT(r.err, ::testing::Not(::testing::HasSubstr("Open error")));
  EXPECT_EQ(read_file(dir / h.table), before);
}

INSTANTIATE_TEST_SUITE_P(Tables, TableHeldElsewhere, ::testing::ValuesIn(kHeld),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kestrin::test
