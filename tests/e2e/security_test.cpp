// What a run may touch, whatever its folder holds.
//
// - No program is ever started: the binary imports no call that starts one,
//   and a whole run with the network appended (the four "copy A+B C"
//   commands) leaves no trace of the fake sh, cmd and copy programs that
//   PATH, SHELL and COMSPEC point at.
// - Only the fixed file names of the run's folder are opened, created or
//   removed: input tables and geo.txt whose texts are path-like names
//   ("../evil", "/tmp/...", "a/b") in WORD, CITY, VARNAME, NR, PATNR and the
//   field names of coocc.dbf change nothing beside the folder, and the
//   folder then holds only names a run leaves.
// - Symbolic links: an input (geo.txt, ti.dbf) that is a link is read (and
//   an input table changed) through it, as the user set it up. A file the
//   run writes anew is never written through a link: a layer file or its
//   ".new" sibling, or a file the stage removes before it creates it, that
//   is a link is replaced by a regular file; any other working table, index
//   file or spool file that is a link stops the run with the create error
//   (ELOOP, "DOS Error 40"). The link's target is never changed.
// - Hard links: a file the run writes anew that has another name (in the
//   folder or outside it) is replaced by a new file under its name; the
//   other name keeps its bytes.
// - A pipe in place of geo.txt or of a file the run writes does not hold
//   the run up.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/dbf_fixture.h"
#include "support/small_inputs.h"
#include "support/test_support.h"

namespace kestrin::test {
namespace {

namespace fs = std::filesystem;

fs::path fixture(const std::string& run_case, const std::string& name) {
  return fs::path(KESTRIN_FIXTURES) / "e2e" / run_case / name;
}

// ---- no program is started ----

// kestrin, and kestrin-import with its geocoder inside.
TEST(NoProgramIsStarted, TheBinaryImportsNoCallThatStartsOne) {
  if (::access("/usr/bin/nm", X_OK) != 0) GTEST_SKIP() << "nm (binutils) is not installed";
  for (const char* binary : {KESTRIN_BINARY, KESTRIN_IMPORT_BINARY}) {
    Result r = run_program({"/usr/bin/nm", "-D", "--undefined-only", binary}, fs::current_path(), "");
    ASSERT_EQ(r.status, 0) << r.err;
    std::set<std::string> imports;
    std::istringstream lines(r.out);
    for (std::string line; std::getline(lines, line);) {
      std::string name = line.substr(line.find_last_of(' ') + 1);
      imports.insert(name.substr(0, name.find('@')));
    }
    ASSERT_TRUE(imports.count("open")) << "the import list was not read:\n" << r.out;
    for (const char* call :
         {"system", "popen", "execl", "execle", "execlp", "execv", "execve", "execvp", "execvpe", "fexecve",
          "posix_spawn", "posix_spawnp", "fork", "vfork", "_Fork", "clone", "clone3", "wordexp", "syscall"})
      EXPECT_FALSE(imports.count(call)) << binary << " imports " << call;
  }
}

TEST(NoProgramIsStarted, AWholeRunWithTheNetworkAppendedStartsNoShellOrCopyProgram) {
  TempDir dir;
  TempDir fake;  // programs that would leave a marker when started
  const fs::path marker = fake / "started";
  for (const char* program : {"sh", "bash", "cmd", "cmd.exe", "command.com", "copy", "cp", "cat"}) {
    write_file(fake / program, "#!/bin/sh\necho \"$0 $*\" >> '" + marker.string() + "'\n");
    fs::permissions(fake / program, fs::perms::owner_all);
  }
  write_inputs(dir.path());
  Result r = run_program({"/usr/bin/env", "PATH=" + fake.path().string(), "SHELL=" + (fake / "sh").string(),
                          "COMSPEC=" + (fake / "cmd").string(), KESTRIN_BINARY},
                         dir.path(), "50\r\ry");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_FALSE(fs::exists(marker)) << read_file(marker);
  // The network was appended to the four layers, in the process itself.
  for (const char* layer : {"patents.txt", "ipatents.txt", "ztest.txt", "iztest.txt"})
    EXPECT_EQ(read_file(dir / layer), read_file(fixture("generate", layer))) << layer;
}

// ---- only the fixed names of the folder ----

// Every entry under `root`: its kind, size, time of change and link target.
std::map<std::string, std::string> listing(const fs::path& root) {
  std::map<std::string, std::string> out;
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
    struct stat st {};
    ::lstat(it->path().c_str(), &st);
    std::string what = std::to_string(st.st_mode) + " " + std::to_string(st.st_size) + " " +
                       std::to_string(st.st_mtim.tv_sec) + "." + std::to_string(st.st_mtim.tv_nsec);
    if (it->is_symlink()) what += " -> " + fs::read_symlink(it->path()).string();
    out[fs::relative(it->path(), root).string()] = what;
  }
  return out;
}

// The state of the absolute paths the hostile texts name outside the test's folder.
std::string outside_state() {
  std::string out;
  for (const char* p : {"/tmp/x", "/tmp/p"}) {
    struct stat st {};
    if (::lstat(p, &st) != 0) {
      out += std::string(p) + " none\n";
    } else {
      out += std::string(p) + " " + std::to_string(st.st_mode) + " " + std::to_string(st.st_size) + " " +
             std::to_string(st.st_mtim.tv_sec) + "." + std::to_string(st.st_mtim.tv_nsec) + "\n";
    }
  }
  return out;
}

// The names any of the three whole runs leaves in its folder.
std::set<std::string> names_a_run_leaves() {
  std::set<std::string> names;
  for (const auto& run_case : fs::directory_iterator(fs::path(KESTRIN_FIXTURES) / "e2e"))
    for (const auto& e : fs::directory_iterator(run_case.path())) names.insert(e.path().filename().string());
  names.erase("stdout");
  names.erase("stderr");
  return names;
}

// Inputs whose every text is a path-like name.
void write_hostile_inputs(const fs::path& dir, const std::string& absolute) {
  const std::string evil = "../evil", slash = "a/b";
  write_file(dir / "geo.txt",
             "latitude,longitude,name\n"
             "48.5,2.25,\"" +
                 evil +
                 ", XX\"\n"
                 "52.5,4.75,\"" +
                 slash +
                 ", XX\"\n"
                 "41.25,-73.5,\"" +
                 absolute +
                 ", XX\"\n"
                 "40.5,-74.25,\"..\\evil, XX\"\n");
  write_dbf(dir / "ti.dbf", {{"PATNR", 'C', 10}, {"NR", 'C', 8}, {"TC", 'N', 6}},
            {{{evil, "/tmp/x", "9"}}, {{slash, "../n1", "7"}}, {{"/tmp/p", "a/b", "3"}}});
  write_temp2(dir, {{evil, evil, "", "XX", "/tmp/x"},
                    {evil, slash, "", "XX", "/tmp/x"},
                    {slash, absolute, "", "XX", "../n1"},
                    {"/tmp/p", "..\\evil", "", "XX", "a/b"},
                    {"/tmp/p", evil, "..", "XX", "a/b"}});
  write_words(dir, {{evil + ", XX", "1.50000", "2", "2", "../evil"},
                    {slash + ", XX", "1.00000", "1", "1", "/tmp/x"},
                    {absolute + ", XX", "0.50000", "1", "1", "a/b"},
                    {"..\\evil, XX", "1.00000", "1", "1", ".."}});
}

void expect_nothing_outside(const fs::path& parent, const fs::path& run_dir,
                            const std::map<std::string, std::string>& before, const std::string& absolute) {
  std::map<std::string, std::string> after = listing(parent);
  std::erase_if(after, [&](const auto& e) { return e.first.rfind(run_dir.filename().string(), 0) == 0; });
  std::map<std::string, std::string> was = before;
  std::erase_if(was, [&](const auto& e) { return e.first.rfind(run_dir.filename().string(), 0) == 0; });
  EXPECT_EQ(after, was) << "entries beside the run's folder changed";
  EXPECT_FALSE(fs::exists(fs::symlink_status(absolute)));
  const std::set<std::string> allowed = names_a_run_leaves();
  for (const auto& e : fs::directory_iterator(run_dir)) {
    const std::string name = e.path().filename().string();
    EXPECT_TRUE(allowed.count(name)) << "the run left " << name;
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(e.path()))) << name << " is not a regular file";
  }
}

TEST(OnlyTheFixedNames, PathLikeTextsInTheInputsCreateNothingOutsideTheFolder) {
  TempDir parent;
  const fs::path run_dir = parent / "run";
  fs::create_directory(run_dir);
  fs::create_directory(parent / "a");  // "a/b" would land here if a text became a path
  write_file(parent / "evil", "old");
  const std::string absolute = (parent / "abs").string();
  write_hostile_inputs(run_dir, absolute);
  const auto before = listing(parent.path());
  const std::string outside_before = outside_state();

  // Links generated (NR and VARNAME rewritten), the network written and appended.
  Result r = run_program({KESTRIN_BINARY}, run_dir, "\r\ry");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(fs::exists(run_dir / "network.txt"));
  EXPECT_TRUE(fs::exists(run_dir / "coocc.dbf"));
  expect_nothing_outside(parent.path(), run_dir, before, absolute);
  EXPECT_EQ(outside_state(), outside_before);
  EXPECT_EQ(read_file(parent / "evil"), "old");
}

TEST(OnlyTheFixedNames, PathLikeFieldNamesOfAGivenLinkMatrixCreateNothingOutsideTheFolder) {
  TempDir parent;
  const fs::path run_dir = parent / "run";
  fs::create_directory(run_dir);
  fs::create_directory(parent / "a");
  const std::string absolute = (parent / "abs").string();
  write_hostile_inputs(run_dir, absolute);
  std::vector<Col> cols = {{"../EVIL", 'N', 6}, {"/TMP/X", 'N', 6}, {"A/B", 'N', 6}, {"..", 'N', 6}};
  write_dbf(run_dir / "coocc.dbf", cols,
            {{{"0", "2", "1", "0"}}, {{"2", "0", "1", "1"}}, {{"1", "1", "0", "3"}}, {{"0", "1", "3", "0"}}});
  const auto before = listing(parent.path());
  const std::string outside_before = outside_state();

  Result r = run_program({KESTRIN_BINARY}, run_dir, "\r\r");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(read_file(run_dir / "coocc.txt"), "0,2,1,0\r\n2,0,1,1\r\n1,1,0,3\r\n0,1,3,0\r\n");
  EXPECT_TRUE(fs::exists(run_dir / "network.txt"));
  expect_nothing_outside(parent.path(), run_dir, before, absolute);
  EXPECT_EQ(outside_state(), outside_before);
}

// ---- symbolic links ----

struct LinkedFolder {
  TempDir parent;
  fs::path run = parent / "run";
  fs::path outside = parent / "outside";
  LinkedFolder() {
    fs::create_directory(run);
    write_inputs(run);
    write_file(outside, "the user's own file\n");
  }
  void link(const std::string& name) const {
    fs::remove(run / name);
    fs::create_symlink(outside, run / name);
  }
};

TEST(SymbolicLinks, LayerFilesAndTheirNewSiblingsThatAreLinksAreReplacedNotWrittenThrough) {
  LinkedFolder f;
  f.link("patents.txt");
  f.link("ztest.txt.new");
  f.link("coocc.txt");
  Result r = run_program({KESTRIN_BINARY}, f.run, "50\r\ry");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(read_file(f.outside) == "the user's own file\n") << "the link's target was written";
  for (const char* layer : {"patents.txt", "ztest.txt", "coocc.txt"}) {
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(f.run / layer))) << layer;
    EXPECT_EQ(read_file(f.run / layer), read_file(fixture("generate", layer))) << layer;
  }
  EXPECT_FALSE(fs::exists(fs::symlink_status(f.run / "ztest.txt.new")));
}

// A link in place of a file the run creates: refused with the create
// error, or, where the stage removes the old file first, replaced.
struct LinkedRunFile {
  const char* name;  // the file that is a link
  const char* keys;
  const char* box;  // the error box; nullptr: the run removes the link and goes on
};

const LinkedRunFile kLinkedRunFiles[] = {
    {"geo.dbf", "\r\r\r",
     "Error DBFNTX/1004  Create error: geo.dbf\n(DOS Error 40)\n[Quit]  Retry  Default\n"},
    {"word.ntx", "\r\r\r",
     "Error DBFNTX/1006  Create error: word.ntx\n(DOS Error 40)\n[Quit]  Retry  Default\n"},
    {"network.txt", "\r\ry",
     "Error TERM/2013  Create error: network.txt\n(DOS Error 40)\n[Quit]  Retry  Default\n"},
    {"matrix.dbf", "\r\ry", nullptr},
    {"temp.txt", "\r\r\r", nullptr},
    {"geo2.txt", "\r\r\r", nullptr},
};

class LinkedRunFileRun : public ::testing::TestWithParam<LinkedRunFile> {};

TEST_P(LinkedRunFileRun, NeverWritesTheLinksTarget) {
  const LinkedRunFile& c = GetParam();
  LinkedFolder f;
  f.link(c.name);
  Result r = run_program({KESTRIN_BINARY}, f.run, c.keys);
  EXPECT_TRUE(read_file(f.outside) == "the user's own file\n") << "the link's target was written";
  if (c.box) {
    EXPECT_EQ(r.status, 1);
    EXPECT_THAT(r.err, ::testing::StartsWith(c.box));
    EXPECT_TRUE(fs::is_symlink(f.run / c.name));
  } else {
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(f.run / c.name)));
  }
}

INSTANTIATE_TEST_SUITE_P(Files, LinkedRunFileRun, ::testing::ValuesIn(kLinkedRunFiles), [](const auto& info) {
  std::string n = info.param.name;
  for (char& c : n)
    if (c == '.') c = '_';
  return n;
});

TEST(SymbolicLinks, InputsThatAreLinksAreReadAndChangedThroughThem) {
  LinkedFolder f;
  fs::rename(f.run / "ti.dbf", f.outside);
  fs::create_symlink(f.outside, f.run / "ti.dbf");
  const fs::path geo = f.parent / "geo-elsewhere.txt";
  fs::rename(f.run / "geo.txt", geo);
  fs::create_symlink(geo, f.run / "geo.txt");
  Result r = run_program({KESTRIN_BINARY}, f.run, "50\r\ry");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(fs::is_symlink(f.run / "ti.dbf"));
  EXPECT_EQ(dump_dbf(f.outside), dump_dbf(fixture("generate", "ti.dbf")));
  for (const char* layer : {"patents.txt", "ztest.txt", "network.txt"})
    EXPECT_EQ(read_file(f.run / layer), read_file(fixture("generate", layer))) << layer;
}

// ---- hard links ----

// Every name a run with the links generated makes anew, each a second name
// of a file outside the folder before the run. (cooccnew.dbf is renamed to
// coocc.dbf at the end; coocc.dbf itself is an input when it is there.)
TEST(HardLinks, NoFileTheRunMakesAnewWritesThroughAnotherName) {
  TempDir parent;
  const fs::path run = parent / "run";
  fs::create_directory(run);
  write_inputs(run);
  std::vector<std::string> names{"cooccnew.dbf"};
  for (const auto& e : fs::directory_iterator(fixture("generate", ""))) {
    const std::string name = e.path().filename().string();
    if (!fs::exists(run / name) && name != "stdout" && name != "stderr" && name != "coocc.dbf") names.push_back(name);
  }
  ASSERT_GT(names.size(), 20u);
  for (const std::string& name : names) {
    write_file(parent / ("other-" + name), "the other name of " + name + "\n");
    fs::create_hard_link(parent / ("other-" + name), run / name);
  }
  Result r = run_program({KESTRIN_BINARY}, run, "50\r\ry");
  ASSERT_EQ(r.status, 0) << r.err;
  for (const std::string& name : names) {
    EXPECT_EQ(read_file(parent / ("other-" + name)), "the other name of " + name + "\n") << name << " was written through";
    if (name == "cooccnew.dbf") {
      EXPECT_FALSE(fs::exists(run / name));
    } else if (fs::path(name).extension() == ".dbf") {
      EXPECT_EQ(dump_dbf(run / name), dump_dbf(fixture("generate", name))) << name;
    } else {
      EXPECT_EQ(read_file(run / name), read_file(fixture("generate", name))) << name;
    }
  }
}

// A working file that is a second name of an input table: the table keeps
// what the run gives it, the working file is the run's own.
TEST(HardLinks, AnInputTableUnderTheNameOfTheNetworkKeepsItsRecords) {
  TempDir dir;
  write_inputs(dir.path());
  fs::create_hard_link(dir / "temp2.dbf", dir / "network.txt");
  Result r = run_program({KESTRIN_BINARY}, dir.path(), "50\r\ry");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(dump_dbf(dir / "temp2.dbf"), dump_dbf(fixture("generate", "temp2.dbf")));
  EXPECT_EQ(read_file(dir / "network.txt"), read_file(fixture("generate", "network.txt")));
}

// ---- pipes ----

TEST(Pipes, APipeForTheGeocoderFileReadsAsNoFileAndAPipeForAnOutputIsReplaced) {
  TempDir dir;
  write_inputs(dir.path());
  fs::remove(dir / "geo.txt");
  ASSERT_EQ(::mkfifo((dir / "geo.txt").c_str(), 0600), 0);
  ASSERT_EQ(::mkfifo((dir / "patents.txt").c_str(), 0600), 0);
  ASSERT_EQ(::mkfifo((dir / "iztest.txt.new").c_str(), 0600), 0);
  // A run that waited for a writer or a reader would be stopped here.
  Result r = run_program({"/usr/bin/timeout", "60", KESTRIN_BINARY}, dir.path(), "\r\r\r");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(read_file(dir / "geo2.txt"), "");
  EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(dir / "patents.txt")));
  EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(dir / "iztest.txt")));
  EXPECT_EQ(fs::status(dir / "geo.txt").type(), fs::file_type::fifo);
}

// A pipe left in place of network.txt, which the network layer cannot
// create (no reader: DOS Error 6), and "Default" taken: the appends of the
// network to the layers find no file there (DOS Error 22) instead of
// waiting for a writer for ever.
TEST(Pipes, APipeLeftForTheNetworkIsReportedByTheAppendsNotWaitedOn) {
  TempDir dir;
  write_inputs(dir.path());
  ASSERT_EQ(::mkfifo((dir / "network.txt").c_str(), 0600), 0);
  // Default in the create error; the next box takes Quit as the input ends.
  Result r = run_program({"/usr/bin/timeout", "60", KESTRIN_BINARY}, dir.path(), "\r\ryd");
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_THAT(r.err, ::testing::StartsWith("Error TERM/2013  Create error: network.txt\n(DOS Error 6)\n"));
  EXPECT_THAT(r.err, ::testing::HasSubstr("\nError TERM/2014  Open error: network.txt\n(DOS Error 22)\n"
                                          "[Quit]  Retry  Default\n"));
  EXPECT_EQ(fs::status(dir / "network.txt").type(), fs::file_type::fifo);
  // The layer the first append was for is as its stage wrote it.
  EXPECT_EQ(read_file(dir / "ztest.txt"), read_file(fixture("no-links", "ztest.txt")));
}

}  // namespace
}  // namespace kestrin::test
