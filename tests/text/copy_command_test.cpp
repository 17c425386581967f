// The in-process "copy A+B C": parsing, names, the append, and failures
// that leave C whole.
#include "text/copy_command.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "base/write_gate.h"
#include "doubles/scripted_choices.h"
#include "support/test_support.h"

namespace kestrin {
namespace {

using test::read_file;
using test::TempDir;
using test::visible;
using test::write_file;

// The parser only splits the text; whether the names are acceptable is decided later. The refused
// rows pin down how strict the grammar is: lower-case "copy", single blanks between the parts, one
// plus sign and one target. An extra blank or a second plus makes the whole command invalid
// instead of being skipped over.
TEST(CopyCommandParse, Forms) {
  struct Form {
    const char* text;
    bool ok;
    const char* a;
    const char* b;
    const char* c;
  };
  const Form forms[] = {
      {"copy ztest.txt+network.txt ztest.txt", true, "ztest.txt", "network.txt", "ztest.txt"},
      {"copy a+b c", true, "a", "b", "c"},
      {"copy +b c", true, "", "b", "c"},  // parsed; the empty name is rejected later
      {"copy a+b", false, "", "", ""},
      {"copy a b", false, "", "", ""},
      {"copy a+b+c d", false, "", "", ""},
      {"copy a+b c d", false, "", "", ""},
      {"copy  a+b c", false, "", "", ""},
      {"copy a+b  c", false, "", "", ""},
      {"COPY a+b c", false, "", "", ""},
      {"xcopy a+b c", false, "", "", ""},
      {"copy", false, "", "", ""},
      {"", false, "", "", ""},
  };
  for (const Form& f : forms) {
    std::optional<CopyCommand> c = parse_copy_command(f.text);
    ASSERT_EQ(c.has_value(), f.ok) << f.text;
    // A refused text has no parts to compare, so the empty strings in those rows are fillers that
    // are not checked.
    if (!c) continue;
    EXPECT_EQ(c->first, f.a) << f.text;
    EXPECT_EQ(c->second, f.b) << f.text;
    EXPECT_EQ(c->target, f.c) << f.text;
  }
}

TEST(CopyCommandParse, PlainFileNames) {
  // Single dots are fine anywhere, even in front. Two dots in a row are refused even inside a name
  // such as "x..y", and both kinds of slash are refused, so an accepted name stays within the
  // directory it is joined to.
  for (const char* good : {"ztest.txt", "a", "network.txt", ".hidden", "a.b.c"}) EXPECT_TRUE(plain_file_name(good)) << good;
  for (const char* bad : {"", "..", "../a", "a/b", "/etc/passwd", "a\\b", "x..y", "dir/"})
    EXPECT_FALSE(plain_file_name(bad)) << bad;
}

// The layer has no break after its last line and the network text starts with two. Joined byte for
// byte, the first break ends the waypoint line and the second leaves one empty line before the T
// lines.
const std::string kLayer = "type,latitude\r\nW,40.50000,-74.25000,Lakeside; US,D,C,2.56,,";
const std::string kNetwork = "\r\n\r\nT,1,2,a---b,weight = 4,,,1.61,\r\nT,3,4,a---b,weight = 4,,,1.61,1\r\n";

class CopyCommandTest : public ::testing::Test {
 protected:
  // For commands that should succeed: the fixture's choices have no scripted answers. Tests that
  // expect an error build their own script and report, then call run_copy_command directly.
  bool run(std::string_view command) { return run_copy_command(dir.path(), command, errors); }

  TempDir dir;
  // Must stay above errors, which is constructed with a reference to it; members are initialised
  // in the order of their declaration.
  ScriptedChoices choices;
  ErrorReport errors{choices};
};

TEST_F(CopyCommandTest, AppendsIntoTheFirstFile) {
  write_file(dir / "ztest.txt", kLayer);
  write_file(dir / "network.txt", kNetwork + "\x1A");
  EXPECT_TRUE(run("copy ztest.txt+network.txt ztest.txt"));
  EXPECT_EQ(visible(read_file(dir / "ztest.txt")), visible(kLayer + kNetwork));
  // The mark is left out of the result only; the source file keeps its own.
  EXPECT_EQ(read_file(dir / "network.txt"), kNetwork + "\x1A");
  // The result is built under the target's name plus ".new", and a finished copy must leave
  // nothing under that name.
  EXPECT_FALSE(std::filesystem::exists(dir / "ztest.txt.new"));
  EXPECT_TRUE(choices.asked().empty());
}

TEST_F(CopyCommandTest, IntoAThirdFile) {
  write_file(dir / "a.txt", "abc");
  write_file(dir / "b.txt", "def");
  // The old content is 11 bytes and the result 6, so a target overwritten in place without being
  // cut short would show a leftover tail.
  write_file(dir / "c.txt", "old old old");
  EXPECT_TRUE(run("copy a.txt+b.txt c.txt"));
  EXPECT_EQ(read_file(dir / "c.txt"), "abcdef");
  EXPECT_EQ(read_file(dir / "a.txt"), "abc");
}

// The second file is copied whole but for a 0x1A that is its last byte:
// the mark its spool got when it was closed. A 0x1A within it is data (a
// location name may hold one) and is copied.
TEST_F(CopyCommandTest, SecondFileWholeButItsFinalEndOfFileMark) {
  const struct {
    std::string a, b, c;
  } cases[] = {
      {"A", "xy\x1Azz\x1Azz", "Axy\x1Azz\x1Azz"},
      {"A", "xy\x1Azz\x1A", "Axy\x1Azz"},
      {"A",
       "\x1A"
       "after",
       "A\x1A"
       "after"},
      {"A", "\x1A", "A"},
      {"A", "\x1A\x1A", "A\x1A"},  // only the last one is the mark
      {"A", "no mark", "Ano mark"},
      {"A", "", "A"},
      {"A\x1A"
       "B",
       "c",
       "A\x1A"
       "Bc"},  // the first file is copied as it is
      {"A\x1A", "c\x1A",
       "A\x1A"
       "c"},
      {"", "only b\x1A", "only b"},
  };
  for (const auto& c : cases) {
    // Both inputs are written afresh for each case, because the run before it replaced "a" with
    // its result.
    write_file(dir / "a", c.a);
    write_file(dir / "b", c.b);
    EXPECT_TRUE(run("copy a+b a"));
    EXPECT_EQ(visible(read_file(dir / "a")), visible(c.c)) << visible(c.a) << " + " << visible(c.b);
  }
}

TEST_F(CopyCommandTest, TargetMayBeTheSecondFile) {
  write_file(dir / "a", "head ");
  // Here the target is also the input that is read last, so it may not be replaced before it has
  // been read to its end. The inner 0x1A survives and the final one goes, as with any other
  // target.
  write_file(dir / "b", "tail\x1Ajunk\x1A");
  EXPECT_TRUE(run("copy a+b b"));
  EXPECT_EQ(visible(read_file(dir / "b")), visible("head tail\x1Ajunk"));
}

TEST_F(CopyCommandTest, LargeFilesAcrossBuffers) {
  std::string a, b;
  for (int i = 0; i < 40000; ++i) a += "W,40.50000,-74.25000,Town " + std::to_string(i) + ",D,C,2.56,,\r\n";
  for (int i = 0; i < 30000; ++i) b += "T,1,2,x---y,weight = " + std::to_string(i) + ",,,1.61,\r\n";
  write_file(dir / "patents.txt", a);
  // More than one whole read of other bytes follows the first 0x1A, so the copy has to carry it
  // along as data. Just the very last byte of the file is dropped.
  write_file(dir / "network.txt", b + "\x1A" + std::string(100000, 'z') + "\x1A");
  EXPECT_TRUE(run("copy patents.txt+network.txt patents.txt"));
  // Compared inside EXPECT_TRUE so that a mismatch does not print megabytes of text.
  EXPECT_TRUE(read_file(dir / "patents.txt") == a + b + "\x1A" + std::string(100000, 'z'));
  // A 0x1A at the end of a read, with bytes after it and without: the
  // reads are of 64 KiB.
  for (const std::size_t size : {std::size_t{65536}, std::size_t{65537}, std::size_t{131072}}) {
    std::string bytes(size, 'q');
    // Index 65535 is the last byte of the first read. At size 65536 it also ends the file and is
    // dropped, leaving 65535 bytes of "q". At 65537 one byte follows it, and at 131072 a whole
    // second read does, so there it must be kept.
    bytes[65535] = '\x1A';
    write_file(dir / "a", "A");
    write_file(dir / "b", bytes);
    EXPECT_TRUE(run("copy a+b a"));
    const std::string want = "A" + (size == 65536 ? bytes.substr(0, 65535) : bytes);
    EXPECT_TRUE(read_file(dir / "a") == want) << size;
  }
}

// Counts the writes to one file and fails them with ENOSPC: every one from
// write `from` on, or only that one.
class FullDiskGate : public WriteGate {
 public:
  FullDiskGate(std::filesystem::path file, int from, bool once) : file_(std::move(file)), from_(from), once_(once) {}
  // Takes the gate out of use before its memory goes, so no later write can call a dead object.
  // Each gate is therefore active no longer than the scope it is declared in.
  ~FullDiskGate() override { set_write_gate(nullptr); }
  // Returning 0 lets the write go ahead; any other value is the error code the write fails with.
  // Writes to other files pass uncounted, so the numbers refer to the watched file alone.
  int before_write(const std::filesystem::path& file) override {
    if (file != file_) return 0;
    ++writes;
    // Writes are numbered from 1. With `from` 3, a gate set to fail once stops write 3 and lets 4
    // through, while the other kind stops 3, 4 and all later ones.
    return writes == from_ || (!once_ && writes > from_) ? ENOSPC : 0;
  }
  int writes = 0;

 private:
  std::filesystem::path file_;
  int from_;
  bool once_;
};

// Files of megabytes, most of them copied inside the kernel a stretch at a
// time: a full disk at any of the new file's writes is a write error that
// leaves the target whole; a write that fails once, then Retry, gives the
// whole copy.
TEST_F(CopyCommandTest, FullDiskAtEachWriteOfLargeFiles) {
  std::string a, b;
  // 9u << 20 is 9,437,184 bytes. The loop stops after the first line that reaches it, so the text
  // ends on a whole line slightly above that size.
  for (int i = 0; a.size() < (9u << 20); ++i) a += "W,40.50000,-74.25000,Town " + std::to_string(i) + ",,\r\n";
  for (int i = 0; b.size() < (9u << 20); ++i) b += "T,1,2,x---y,weight = " + std::to_string(i) + ",,,\r\n";
  write_file(dir / "network.txt", b + "\x1A");
  // The gate watches the ".new" file, since that is where the copy writes; the target itself is
  // replaced only at the end.
  const std::filesystem::path fresh = dir / "ztest.txt.new";
  int writes = 0;
  {
    write_file(dir / "ztest.txt", a);
    // No write has number 0, so this gate fails nothing and just counts how many writes a full
    // copy takes.
    FullDiskGate counting(fresh, 0, true);
    set_write_gate(&counting);
    ASSERT_TRUE(run("copy ztest.txt+network.txt ztest.txt"));
    ASSERT_TRUE(read_file(dir / "ztest.txt") == a + b);
    // Taken out before the block ends, because the gate and its count go with it. The loop below
    // uses the number as its upper limit.
    writes = counting.writes;
  }
  // Also guards the loop: if the gate had seen no writes, there would be no rounds and the test
  // would pass without checking anything.
  ASSERT_GE(writes, 5);  // two stretches of each file, their rests, the close
  for (int at = 1; at <= writes; ++at)
    for (bool once : {false, true}) {
      // A round that succeeded on Retry left the joined text here, so the original is restored
      // before the next one.
      write_file(dir / "ztest.txt", a);
      // A passing failure is answered with Retry and should end in success; a lasting one is
      // answered with Default, which gives up. Either way a single question is expected.
      ScriptedChoices script({once ? Choice::Retry : Choice::Default});
      ErrorReport report(script);
      // The count runs on across a Retry. If write 2 fails, the second attempt starts with a
      // higher number, so a gate that fails once cannot stop it again.
      FullDiskGate gate(fresh, at, once);
      set_write_gate(&gate);
      const bool copied = run_copy_command(dir.path(), "copy ztest.txt+network.txt ztest.txt", report);
      ASSERT_EQ(script.asked().size(), 1u) << at;
      // The message names the target the user typed, not the ".new" file that the write really
      // went to.
      EXPECT_EQ(script.asked()[0].message(), "Error TERM/2016  Write error: ztest.txt") << at;
      EXPECT_EQ(script.asked()[0].os_code, ENOSPC) << at;
      EXPECT_EQ(copied, once) << at;
      EXPECT_TRUE(read_file(dir / "ztest.txt") == (once ? a + b : a)) << at << " " << once;
      EXPECT_FALSE(std::filesystem::exists(fresh)) << at;
    }
}

TEST_F(CopyCommandTest, MissingSecondFileLeavesTheTargetWhole) {
  write_file(dir / "ztest.txt", kLayer);
  // Nothing supplies the file between the attempts, so Retry meets the same error and asks again;
  // Default then ends the command with false.
  ScriptedChoices script({Choice::Retry, Choice::Default});
  ErrorReport report(script);
  EXPECT_FALSE(run_copy_command(dir.path(), "copy ztest.txt+network.txt ztest.txt", report));
  ASSERT_EQ(script.asked().size(), 2u);
  for (const RuntimeError& e : script.asked()) {
    EXPECT_EQ(e.message(), "Error TERM/2014  Open error: network.txt");
    // Code 2 means that the file was not found.
    EXPECT_EQ(e.os_line(), "(DOS Error 2)");
    EXPECT_EQ(e.choices(), (std::vector<Choice>{Choice::Quit, Choice::Retry, Choice::Default}));
  }
  EXPECT_EQ(read_file(dir / "ztest.txt"), kLayer);
  EXPECT_FALSE(std::filesystem::exists(dir / "ztest.txt.new"));
}

TEST_F(CopyCommandTest, MissingFirstFileIsReportedByName) {
  // The second file is present, so the error can only come from the first.
  write_file(dir / "network.txt", kNetwork);
  ScriptedChoices script({Choice::Default});
  ErrorReport report(script);
  EXPECT_FALSE(run_copy_command(dir.path(), "copy iztest.txt+network.txt iztest.txt", report));
  ASSERT_EQ(script.asked().size(), 1u);
  EXPECT_EQ(script.asked()[0].message(), "Error TERM/2014  Open error: iztest.txt");
  // The missing file is the target as well, and a failed copy must not create it.
  EXPECT_FALSE(std::filesystem::exists(dir / "iztest.txt"));
}

TEST_F(CopyCommandTest, UnreadableFileIsAReadError) {
  write_file(dir / "ztest.txt", kLayer);
  // A directory can be opened for reading, but reading from it fails with EISDIR. That gives a
  // read error where a missing file gives an open error.
  std::filesystem::create_directory(dir / "network.txt");
  ScriptedChoices script({Choice::Default});
  ErrorReport report(script);
  EXPECT_FALSE(run_copy_command(dir.path(), "copy ztest.txt+network.txt ztest.txt", report));
  ASSERT_EQ(script.asked().size(), 1u);
  EXPECT_EQ(script.asked()[0].message(), "Error TERM/2015  Read error: network.txt");
  EXPECT_EQ(script.asked()[0].os_code, EISDIR);
  EXPECT_EQ(read_file(dir / "ztest.txt"), kLayer);
}

TEST_F(CopyCommandTest, NewFileThatCannotBeCreatedLeavesTheTargetWhole) {
  write_file(dir / "ztest.txt", kLayer);
  write_file(dir / "network.txt", kNetwork);
  // A directory holding the ".new" name makes creating the new file fail before any byte is
  // written.
  std::filesystem::create_directory(dir / "ztest.txt.new");
  ScriptedChoices script({Choice::Default});
  ErrorReport report(script);
  EXPECT_FALSE(run_copy_command(dir.path(), "copy ztest.txt+network.txt ztest.txt", report));
  ASSERT_EQ(script.asked().size(), 1u);
  EXPECT_EQ(script.asked()[0].message(), "Error TERM/2013  Create error: ztest.txt");
  EXPECT_EQ(script.asked()[0].os_code, EISDIR);
  EXPECT_EQ(read_file(dir / "ztest.txt"), kLayer);
}

TEST_F(CopyCommandTest, TargetThatCannotBeReplacedIsAWriteError) {
  write_file(dir / "a", "x");
  write_file(dir / "b", "y");
  // A directory that is not empty cannot be replaced by a file. Both inputs are readable here, so
  // the failure comes at the last step, when the finished copy should take the target's place, and
  // the ".new" file has to be cleaned up.
  std::filesystem::create_directories(dir / "c" / "inside");
  ScriptedChoices script({Choice::Default});
  ErrorReport report(script);
  EXPECT_FALSE(run_copy_command(dir.path(), "copy a+b c", report));
  ASSERT_EQ(script.asked().size(), 1u);
  EXPECT_EQ(script.asked()[0].message(), "Error TERM/2016  Write error: c");
  EXPECT_NE(script.asked()[0].os_code, 0);
  EXPECT_TRUE(std::filesystem::is_directory(dir / "c" / "inside"));
  EXPECT_FALSE(std::filesystem::exists(dir / "c.new"));
}

// Answers Retry after putting the missing file in place.
class SupplyingChoices : public ChoiceSource {
 public:
  explicit SupplyingChoices(std::filesystem::path file) : file_(std::move(file)) {}
  // The file is written before the answer is returned, so it exists by the time the second attempt
  // opens it.
  Choice choose(const RuntimeError&) override {
    ++asked;
    write_file(file_, "late\x1A");
    return Choice::Retry;
  }
  int asked = 0;

 private:
  std::filesystem::path file_;
};

TEST_F(CopyCommandTest, RetryRunsTheCopyAgain) {
  write_file(dir / "a", "early ");
  SupplyingChoices supplying(dir / "b");
  ErrorReport report(supplying);
  EXPECT_TRUE(run_copy_command(dir.path(), "copy a+b a", report));
  // One question shows that the second attempt ran through without an error.
  EXPECT_EQ(supplying.asked, 1);
  EXPECT_EQ(read_file(dir / "a"), "early late");
}

// Neither input exists, so the first open fails. Quit leaves by the QuitRun exception, not by a
// false result, so a caller that only tests the result does not stop it.
TEST_F(CopyCommandTest, QuitEndsTheRun) {
  ScriptedChoices script({Choice::Quit});
  ErrorReport report(script);
  EXPECT_THROW(run_copy_command(dir.path(), "copy a+b a", report), QuitRun);
}

TEST_F(CopyCommandTest, BadNamesAndFormsAreRejected) {
  std::filesystem::create_directory(dir / "sub");
  // The file in "sub" really exists, so a path to it would work if it were accepted. Its content
  // differs from the outer one, which makes a copy to or from the wrong place visible.
  write_file(dir / "sub" / "a", "inner");
  write_file(dir / "a", "outer");
  write_file(dir / "b", "b");
  const struct {
    const char* command;
    const char* message;
  } cases[] = {
      {"copy ../a+b a", "Error TERM/2017  Invalid file name: ../a"},
      {"copy sub/a+b a", "Error TERM/2017  Invalid file name: sub/a"},
      {"copy a+b sub/a", "Error TERM/2017  Invalid file name: sub/a"},
      {"copy a+sub\\a a", "Error TERM/2017  Invalid file name: sub\\a"},
      {"copy a+b ..", "Error TERM/2017  Invalid file name: .."},
      {"copy +b a", "Error TERM/2017  Invalid file name: copy +b a"},
      {"copy a+ a", "Error TERM/2017  Invalid file name: copy a+ a"},
      {"copy a+b", "Error TERM/2018  Invalid copy command: copy a+b"},
      {"del a", "Error TERM/2018  Invalid copy command: del a"},
  };
  for (const auto& c : cases) {
    ScriptedChoices script({Choice::Default});
    ErrorReport report(script);
    EXPECT_FALSE(run_copy_command(dir.path(), c.command, report)) << c.command;
    ASSERT_EQ(script.asked().size(), 1u) << c.command;
    // An empty name would leave nothing to show, so in that case the message quotes the whole
    // command, as in "copy +b a".
    EXPECT_EQ(script.asked()[0].message(), c.message);
    // Retry is not offered: the same text would be refused again.
    EXPECT_EQ(script.asked()[0].choices(), (std::vector<Choice>{Choice::Quit, Choice::Default}));
  }
  EXPECT_EQ(read_file(dir / "a"), "outer");
  EXPECT_EQ(read_file(dir / "sub" / "a"), "inner");
  EXPECT_EQ(read_file(dir / "b"), "b");
}

}  // namespace
}  // namespace kestrin
