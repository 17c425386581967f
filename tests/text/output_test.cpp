// The spool: its exact bytes, console echo, reopening, and the create error.
#include "text/output.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "doubles/scripted_choices.h"
#include "support/test_support.h"

namespace kestrin {
namespace {

using test::read_file;
using test::TempDir;
using test::visible;

// Stands in for the console and keeps the echoed lines in order, so a test can compare what
// reached the screen with what reached the file.
class RecordingScreen : public EchoTarget {
 public:
  // The text is copied, because a string_view need not stay valid after the call.
  void echo_line(std::string_view text) override { lines.emplace_back(text); }
  std::vector<std::string> lines;
};

// GoogleTest builds a new fixture object for each test, so recorded lines and questions do not
// carry over from one test to the next.
class SpoolTest : public ::testing::Test {
 protected:
  std::string spool_bytes(const char* name = "temp.txt") { return read_file(dir / name); }

  TempDir dir;
  RecordingScreen screen;
  ScriptedChoices choices;
  // Built from choices, so it must stay declared after it: members are constructed in declaration
  // order.
  ErrorReport errors{choices};
};

// One row of the table: emit drives an Output whose spool is already open and switched on, and
// bytes is the whole file expected after closing.
struct SpoolCase {
  const char* name;
  std::function<void(Output&)> emit;
  // A std::string rather than a char pointer, because one expected value contains a NUL byte and
  // needs an explicit length.
  std::string bytes;
};

// Each line is written as CR LF followed by its text, so the break comes before the line and none
// follows the last one. Closing adds the byte 0x1A: "abc", an empty line and "d" give CR LF abc CR
// LF CR LF d 0x1A.
TEST_F(SpoolTest, BytesOfOneSpool) {
  const SpoolCase cases[] = {
      {"nothing emitted", [](Output&) {}, "\x1A"},
      {"one line", [](Output& o) { o.line("type,latitude"); }, "\r\ntype,latitude\x1A"},
      {"lines and an empty line",
       [](Output& o) {
         o.line("abc");
         o.empty_line();
         o.line("d");
       },
       "\r\nabc\r\n\r\nd\x1A"},
      {"empty line last", [](Output& o) { o.line("0"); o.empty_line(); }, "\r\n0\r\n\x1A"},
      {"an empty text is an empty line", [](Output& o) { o.line(""); }, "\r\n\x1A"},
      {"bytes pass as they are", [](Output& o) { o.line(std::string_view("a\x1A\0 ", 4)); },
       std::string("\r\na\x1A\0 \x1A", 7)},
      {"lines while spooling is off are not spooled",
       [](Output& o) {
         o.set_spooling(false);
         o.line("hidden");
         o.set_spooling(true);
         o.line("shown");
       },
       "\r\nshown\x1A"},
      {"laid-out lines between lines",
       [](Output& o) {
         o.set_echo(false);
         o.line("a");
         // Laid-out text brings its own line breaks and is spooled unchanged, so it starts with CR
         // LF to separate it from "a".
         o.laid_out_lines("\r\nb\r\n\r\nc");
         // An empty block adds nothing, unlike line(""), which still writes CR LF.
         o.laid_out_lines("");
         o.line("d");
       },
       "\r\na\r\nb\r\n\r\nc\r\nd\x1A"},
      {"laid-out lines while spooling is off are not spooled",
       [](Output& o) {
         o.set_echo(false);
         o.set_spooling(false);
         o.laid_out_lines("\r\nhidden");
         o.set_spooling(true);
         o.laid_out_lines("\r\nshown");
       },
       "\r\nshown\x1A"},
  };
  for (const SpoolCase& c : cases) {
    // A new Output for each row keeps flags changed by one row from reaching the next. The file
    // name is reused, which relies on opening to empty the old file.
    Output out(dir.path(), screen, errors);
    ASSERT_TRUE(out.open_spool("temp.txt"));
    out.set_spooling(true);
    c.emit(out);
    out.close_spool();
    EXPECT_FALSE(out.spool_open());
    EXPECT_EQ(visible(spool_bytes()), visible(c.bytes)) << c.name;
  }
  // No row may have raised a question about an error.
  EXPECT_TRUE(choices.asked().empty());
}

TEST_F(SpoolTest, OpeningDoesNotSwitchSpoolingOn) {
  Output out(dir.path(), screen, errors);
  out.open_spool("temp.txt");
  EXPECT_TRUE(out.spool_open());
  EXPECT_FALSE(out.spooling());
  out.line("not spooled");
  out.close_spool();
  EXPECT_EQ(visible(spool_bytes()), visible("\x1A"));
}

TEST_F(SpoolTest, ClosingWithoutSpoolWritesNothing) {
  Output out(dir.path(), screen, errors);
  out.close_spool();
  out.set_spooling(true);
  out.line("screen only");
  // Closing with no spool open and then writing a line must not create a file.
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
  EXPECT_EQ(screen.lines, std::vector<std::string>{"screen only"});
}

TEST_F(SpoolTest, NameWithoutExtensionGetsTxt) {
  Output out(dir.path(), screen, errors);
  out.open_spool("temp");
  out.set_spooling(true);
  out.line("x");
  out.close_spool();
  EXPECT_EQ(visible(spool_bytes("temp.txt")), visible("\r\nx\x1A"));
  EXPECT_FALSE(std::filesystem::exists(dir / "temp"));
}

TEST_F(SpoolTest, OpeningClosesTheOpenSpoolFirst) {
  Output out(dir.path(), screen, errors);
  // Switched on once, before either open: the flag survives both opens, and the first file still
  // gets its own end byte.
  out.set_spooling(true);
  out.open_spool("temp.txt");
  out.line("first");
  out.open_spool("network.txt");
  out.line("second");
  out.close_spool();
  EXPECT_EQ(visible(spool_bytes("temp.txt")), visible("\r\nfirst\x1A"));
  EXPECT_EQ(visible(spool_bytes("network.txt")), visible("\r\nsecond\x1A"));
}

TEST_F(SpoolTest, OpeningEmptiesAnExistingFile) {
  // The old content is far longer than the three bytes written later, so any remainder would show.
  test::write_file(dir / "network.txt", std::string(5000, 'o'));
  Output out(dir.path(), screen, errors);
  out.open_spool("network.txt");
  out.set_spooling(true);
  out.empty_line();
  out.close_spool();
  EXPECT_EQ(visible(spool_bytes("network.txt")), visible("\r\n\x1A"));
}

TEST_F(SpoolTest, DestructorClosesWithTheEndOfFileByte) {
  {
    // The inner scope destroys the Output before the file is read, with no call to close_spool.
    Output out(dir.path(), screen, errors);
    out.open_spool("temp.txt");
    out.set_spooling(true);
    out.line("left open");
  }
  EXPECT_EQ(visible(spool_bytes()), visible("\r\nleft open\x1A"));
}

TEST_F(SpoolTest, EchoFollowsTheFlagAlone) {
  Output out(dir.path(), screen, errors);
  EXPECT_TRUE(out.echo());
  out.line("one");
  out.empty_line();
  out.set_echo(false);
  out.line("silent");
  out.set_echo(true);
  out.open_spool("temp.txt");
  out.set_spooling(true);
  out.line("both");
  out.close_spool();
  // Echo needs no open spool, and an empty line arrives as an empty string. "both" also goes to
  // the file, while the lines before the open do not.
  EXPECT_EQ(screen.lines, (std::vector<std::string>{"one", "", "both"}));
  EXPECT_EQ(visible(spool_bytes()), visible("\r\nboth\x1A"));
}

TEST_F(SpoolTest, MillionsOfLinesReachTheFile) {
  Output out(dir.path(), screen, errors);
  out.set_echo(false);
  out.open_spool("temp.txt");
  out.set_spooling(true);
  const std::string text = "W,40.50000,-74.25000,Lakeside; US,D,C,2.56,,";
  const int lines = 2000000;
  for (int i = 0; i < lines; ++i) out.line(text);
  out.close_spool();
  const std::string bytes = spool_bytes();
  // Each line takes 44 bytes of text plus CR LF, so two million lines and the end byte make
  // 92,000,001 bytes.
  ASSERT_EQ(bytes.size(), static_cast<std::size_t>(lines) * (text.size() + 2) + 1);
  EXPECT_EQ(bytes.substr(0, text.size() + 4), "\r\n" + text + "\r\n");
  EXPECT_EQ(bytes.substr(bytes.size() - text.size() - 1), text + "\x1A");
}

TEST_F(SpoolTest, CreateErrorRetryThenDefault) {
  // A directory under the spool's name makes creating the file fail. It stays in place, so Retry
  // fails again and the second question gets Default, which makes open_spool return false.
  std::filesystem::create_directory(dir / "temp.txt");
  ScriptedChoices script({Choice::Retry, Choice::Default});
  ErrorReport report(script);
  Output out(dir.path(), screen, report);
  EXPECT_FALSE(out.open_spool("temp.txt"));
  ASSERT_EQ(script.asked().size(), 2u);
  for (const RuntimeError& e : script.asked()) {
    EXPECT_EQ(e.message(), "Error TERM/2013  Create error: temp.txt");
    EXPECT_NE(e.os_code, 0);
    EXPECT_EQ(e.choices(), (std::vector<Choice>{Choice::Quit, Choice::Retry, Choice::Default}));
  }
  EXPECT_FALSE(out.spool_open());
  // After "Default" lines reach only the screen.
  out.set_spooling(true);
  out.line("screen only");
  EXPECT_EQ(screen.lines, std::vector<std::string>{"screen only"});
  EXPECT_TRUE(std::filesystem::is_directory(dir / "temp.txt"));
}

// Answers Retry after taking the obstacle away.
class ClearingChoices : public ChoiceSource {
 public:
  explicit ClearingChoices(std::filesystem::path obstacle) : obstacle_(std::move(obstacle)) {}
  Choice choose(const RuntimeError& error) override {
    asked.push_back(error);
    // Removing the directory before answering lets the next attempt succeed.
    std::filesystem::remove_all(obstacle_);
    return Choice::Retry;
  }
  std::vector<RuntimeError> asked;

 private:
  std::filesystem::path obstacle_;
};

TEST_F(SpoolTest, RetryCreatesTheSpoolOnceItCan) {
  std::filesystem::create_directory(dir / "temp.txt");
  ClearingChoices clearing(dir / "temp.txt");
  ErrorReport report(clearing);
  Output out(dir.path(), screen, report);
  // The obstacle is named temp.txt, so this open meets it only because the extension is added
  // before the file is created.
  EXPECT_TRUE(out.open_spool("temp"));
  EXPECT_EQ(clearing.asked.size(), 1u);
  out.set_spooling(true);
  out.line("x");
  out.close_spool();
  EXPECT_EQ(visible(spool_bytes()), visible("\r\nx\x1A"));
}

TEST_F(SpoolTest, CreateErrorQuitCarriesTheReport) {
  std::filesystem::create_directory(dir / "temp.txt");
  ScriptedChoices script({Choice::Quit});
  ErrorReport report(script);
  Output out(dir.path(), screen, report);
  // Caught by hand rather than with EXPECT_THROW, so that the error carried by the exception can
  // be examined.
  try {
    out.open_spool("temp.txt");
    FAIL() << "Quit did not end the operation";
  } catch (const QuitRun& q) {
    EXPECT_EQ(q.error.message(), "Error TERM/2013  Create error: temp.txt");
    EXPECT_EQ(q.error.os_code, EISDIR);
    // The length 56 fits a two-digit error number: 53 characters up to the number, two digits and
    // the closing bracket. Whatever the report says after that is not compared.
    EXPECT_EQ(q.report().substr(0, 56), "\r\nError TERM/2013  Create error: temp.txt (DOS Error " + std::to_string(EISDIR) + ")");
  }
}

}  // namespace
}  // namespace kestrin
