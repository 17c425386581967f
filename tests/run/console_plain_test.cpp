// The plain console: keys decoded from the bytes of standard input, echoed
// lines on standard output, the message box on standard error.
#include "run/plain_console.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "key_script.h"
#include "run/dialogue.h"

namespace kestrin {
namespace {

// A pipe holding `bytes`, its writing end closed: the reading end.
class InputPipe {
 public:
  // The bytes are written before anyone reads, so they must fit in the pipe's buffer; with more,
  // write would block for good. The longest input used here is 15000 bytes.
  explicit InputPipe(std::string_view bytes) {
    int fds[2];
    if (::pipe(fds) != 0) throw std::runtime_error("pipe");
    std::size_t off = 0;
    // write may take fewer bytes than offered, so the loop goes on from where it stopped. Empty
    // input skips it.
    while (off < bytes.size()) {
      ssize_t n = ::write(fds[1], bytes.data() + off, bytes.size() - off);
      if (n <= 0) throw std::runtime_error("write");
      off += static_cast<std::size_t>(n);
    }
    ::close(fds[1]);
    // With the writing end closed, a reader that has used up the bytes sees the end of file
    // instead of waiting for more.
    fd_ = fds[0];
  }
  ~InputPipe() { ::close(fd_); }
  int fd() const { return fd_; }

 private:
  int fd_ = -1;
};

// A temporary stream and what was written to it.
class Captured {
 public:
  Captured() : f_(std::tmpfile()) {}
  ~Captured() { std::fclose(f_); }
  std::FILE* stream() { return f_; }
  // The flush and rewind are needed between writing and reading on one stream. Each call starts
  // again at the beginning, so it returns the whole text so far, not just what is new.
  std::string text() {
    std::fflush(f_);
    std::rewind(f_);
    std::string s;
    int c;
    while ((c = std::fgetc(f_)) != EOF) s += static_cast<char>(c);
    return s;
  }

 private:
  std::FILE* f_;
};

std::vector<Key> all_keys(std::string_view bytes) {
  InputPipe in(bytes);
  Captured out, err;
  // Declared last, so it is destroyed before the pipe and the streams it works on.
  PlainConsole con(in.fd(), out.stream(), err.stream());
  std::vector<Key> keys;
  for (;;) {
    Key k = con.read_key();
    if (k.code == KeyCode::EndOfInput) break;
    keys.push_back(k);
    // Stops a decoder that would go on giving keys without end; the limit is far above the 9000
    // keys of the longest input. If keys are still coming, the check after the loop fails.
    if (keys.size() > 100000) break;
  }
  EXPECT_EQ(con.read_key(), key(KeyCode::EndOfInput));  // and it stays so
  return keys;
}

struct DecodeCase {
  const char* name;
  std::string bytes;
  std::vector<Key> keys;
};

Key K(KeyCode c) { return key(c); }
// The cast keeps high bytes positive: where char is signed, '\xe9' would otherwise become a
// negative number and not match the key.
Key C(char c) { return char_key(static_cast<unsigned char>(c)); }

TEST(PlainConsole, KeyDecoding) {
  using KC = KeyCode;
  // A LF is swallowed only straight after a CR: "\r\n\n" is two Enters, and so is "\n\r". An ESC
  // that begins no sequence is the Esc key, and the byte after it is still read as a key of its
  // own. An unknown sequence is taken up to its last byte as one Other, so the x after "\x1b[9~"
  // comes through. The string with a zero byte is given its length, as it would otherwise end
  // there.
  const std::vector<DecodeCase> cases = {
      {"CR", "\r", {K(KC::Enter)}},
      {"LF", "\n", {K(KC::Enter)}},
      {"CR LF is one Enter", "\r\n", {K(KC::Enter)}},
      {"two CRs", "\r\r", {K(KC::Enter), K(KC::Enter)}},
      {"LF CR", "\n\r", {K(KC::Enter), K(KC::Enter)}},
      {"CR LF LF", "\r\n\n", {K(KC::Enter), K(KC::Enter)}},
      {"lone ESC at the end", "\x1b", {K(KC::Esc)}},
      {"two ESCs", "\x1b\x1b", {K(KC::Esc), K(KC::Esc)}},
      {"ESC then a letter", "\x1bx", {K(KC::Esc), C('x')}},
      {"ESC then CR", "\x1b\r", {K(KC::Esc), K(KC::Enter)}},
      {"up", "\x1b[A", {K(KC::Up)}},
      {"down", "\x1b[B", {K(KC::Down)}},
      {"right", "\x1b[C", {K(KC::Right)}},
      {"left", "\x1b[D", {K(KC::Left)}},
      {"SS3 arrows", "\x1bOA\x1bOD", {K(KC::Up), K(KC::Left)}},
      {"home", "\x1b[H", {K(KC::Home)}},
      {"end", "\x1b[F", {K(KC::End)}},
      {"SS3 home end", "\x1bOH\x1bOF", {K(KC::Home), K(KC::End)}},
      {"ins", "\x1b[2~", {K(KC::Ins)}},
      {"del", "\x1b[3~", {K(KC::Del)}},
      {"page up", "\x1b[5~", {K(KC::PageUp)}},
      {"page down", "\x1b[6~", {K(KC::PageDown)}},
      {"shift tab", "\x1b[Z", {K(KC::ShiftTab)}},
      {"ctrl left", "\x1b[1;5D", {K(KC::CtrlLeft)}},
      {"ctrl right", "\x1b[1;5C", {K(KC::CtrlRight)}},
      {"ctrl home", "\x1b[1;5H", {K(KC::CtrlHome)}},
      {"unknown sequence", "\x1b[9~x", {K(KC::Other), C('x')}},
      {"sequence cut short", "\x1b[1", {K(KC::Other)}},
      {"tab", "\t", {K(KC::Tab)}},
      {"backspaces", "\x7f\x08", {K(KC::Backspace), K(KC::Backspace)}},
      {"ctrl letters", "\x17\x14\x19\x15", {K(KC::CtrlW), K(KC::CtrlT), K(KC::CtrlY), K(KC::CtrlU)}},
      {"other controls", std::string("\x01\x00", 2), {K(KC::Other), K(KC::Other)}},
      {"characters", "a5 .", {C('a'), C('5'), C(' '), C('.')}},
      {"high bytes", "\xe9\xff", {C('\xe9'), C('\xff')}},
      {"mixed", "5\x1b[A\r\n7\x1b", {C('5'), K(KC::Up), K(KC::Enter), C('7'), K(KC::Esc)}},
      {"nothing", "", {}},
  };
  for (const DecodeCase& c : cases) EXPECT_EQ(all_keys(c.bytes), c.keys) << c.name;
}

TEST(PlainConsole, LongInputIsReadInBlocks) {
  std::string bytes;
  for (int i = 0; i < 3000; ++i) bytes += "ab\x1b[A";  // 15000 bytes, sequences across block ends
  std::vector<Key> keys = all_keys(bytes);
  // Each round of five bytes gives three keys, the three-byte sequence counting as one, so 3000
  // rounds make 9000. A wrong count stops the test before the loop reads past the end.
  ASSERT_EQ(keys.size(), 9000u);
  for (std::size_t i = 0; i < keys.size(); i += 3) {
    ASSERT_EQ(keys[i], char_key('a')) << i;
    ASSERT_EQ(keys[i + 1], char_key('b')) << i;
    ASSERT_EQ(keys[i + 2], key(KeyCode::Up)) << i;
  }
}

TEST(PlainConsole, EchoedLinesGoToTheOutputStreamAndDrawingShowsNothing) {
  InputPipe in("");
  Captured out, err;
  {
    // The inner block destroys the console before the streams are read, so anything written at its
    // end would be seen as well.
    PlainConsole con(in.fd(), out.stream(), err.stream());
    con.clear();
    con.write_at(5, 2, "not shown");
    con.move_cursor(1, 1);
    con.echo_line("first line ");
    con.echo_line("");
    con.echo_line("last");
    con.restore();
  }
  // The blank at the end of the first line is kept, and an empty echo is a bare newline.
  EXPECT_EQ(out.text(), "first line \n\nlast\n");
  EXPECT_EQ(err.text(), "");
}

RuntimeError open_error() {
  RuntimeError e;
  e.subsystem = "DBFNTX";
  e.code = 1001;
  e.description = "Open error";
  e.filename = "ti.dbf";
  e.os_code = 2;
  e.can_retry = true;
  e.can_default = true;
  return e;
}

TEST(PlainConsole, MessageBoxOnTheErrorStream) {
  struct Case {
    std::string bytes;
    Choice expected;
    std::string err;
  };
  const std::string msg = "Error DBFNTX/1001  Open error: ti.dbf\n(DOS Error 2)\n";
  // The message is printed once for each showing of the box, and the line of choices again for
  // each move, with brackets round the current one. Right and Enter thus give one message and two
  // choice lines, while Esc repeats both parts. "\x1b" and "d" are separate literals because d is
  // a hex digit and would be read as part of the escape.
  const std::vector<Case> cases = {
      {"", Choice::Quit, msg + "[Quit]  Retry  Default\n"},
      {"r", Choice::Retry, msg + "[Quit]  Retry  Default\n"},
      {"\x1b[C\r", Choice::Retry, msg + "[Quit]  Retry  Default\n" + "Quit  [Retry]  Default\n"},
      {"\x1b[D ", Choice::Default, msg + "[Quit]  Retry  Default\n" + "Quit  Retry  [Default]\n"},
      {"\x1b" "d", Choice::Default, msg + "[Quit]  Retry  Default\n" + msg + "[Quit]  Retry  Default\n"},
  };
  for (const Case& c : cases) {
    InputPipe in(c.bytes);
    Captured out, err;
    PlainConsole con(in.fd(), out.stream(), err.stream());
    EXPECT_EQ(con.choose(open_error()), c.expected) << c.bytes;
    EXPECT_EQ(err.text(), c.err) << c.bytes;
    EXPECT_EQ(out.text(), "");
  }
}

TEST(PlainConsole, ScriptedParameterForm) {
  struct Case {
    std::string bytes;
    std::int64_t vperc, vsize;
  };
  // A value counts only once its field is left with Enter: "5" alone leaves 25, and "5\r3" keeps
  // the 5 but drops the 3. A digit typed first replaces the 25, but after Right it joins it, so 3
  // makes 325; the Esc then leaves the size at 1.
  for (const Case& c : {Case{"\r\r", 25, 1}, Case{"5\r\r", 5, 1}, Case{"5\r\n3\r\n", 5, 3}, Case{"5", 25, 1},
                        Case{"5\r3", 5, 1}, Case{"\x1b[C3\r\x1b", 325, 1}}) {
    InputPipe in(c.bytes);
    Captured out, err;
    PlainConsole con(in.fd(), out.stream(), err.stream());
    Numeric vperc = whole(25), vsize = whole(1);
    start_screen(con);
    parameter_form(con, vperc, vsize);
    wait_message(con);
    EXPECT_EQ(vperc.whole, c.vperc) << c.bytes;
    EXPECT_EQ(vsize.whole, c.vsize) << c.bytes;
    // The form and the wait message draw on the screen, which this console does not show, so
    // standard output stays empty.
    EXPECT_EQ(out.text(), "");
  }
}

}  // namespace
}  // namespace kestrin
