// The key reader over a pipe: bytes as terminals send them for each key,
// written at once (then the end of input) or split in time.
#include "run/key_reader.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace kestrin {
namespace {

using K = KeyCode;

// The keys read from `bytes`, up to and with the end of input.
std::vector<Key> keys_of(const std::string& bytes, std::vector<KeySequence> own = {}, int* interrupts = nullptr) {
  int p[2];
  EXPECT_EQ(::pipe(p), 0);
  EXPECT_EQ(::write(p[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  ::close(p[1]);
  KeyReader reader(p[0], std::move(own));
  if (interrupts != nullptr) reader.on_interrupt([interrupts] { ++*interrupts; });
  std::vector<Key> keys;
  for (;;) {
    keys.push_back(reader.read());
    if (keys.back().code == K::EndOfInput || keys.size() > 64) break;
  }
  ::close(p[0]);
  return keys;
}

Key c(unsigned char ch) { return char_key(ch); }
Key k(KeyCode code) { return key(code); }
const Key kEnd = key(K::EndOfInput);

struct Case {
  const char* what;
  std::string bytes;
  std::vector<Key> keys;
};

TEST(KeyReader, SequencesOfEveryKey) {
  const std::vector<Case> cases = {
      {"arrows, CSI and SS3", "\x1b[A\x1bOB\x1b[C\x1bOD", {k(K::Up), k(K::Down), k(K::Right), k(K::Left), kEnd}},
      {"Home", "\x1b[H\x1bOH\x1b[1~\x1b[7~", {k(K::Home), k(K::Home), k(K::Home), k(K::Home), kEnd}},
      {"End", "\x1b[F\x1bOF\x1b[4~\x1b[8~", {k(K::End), k(K::End), k(K::End), k(K::End), kEnd}},
      {"editing and paging", "\x1b[2~\x1b[3~\x1b[5~\x1b[6~\x1b[Z\x1bOM",
       {k(K::Ins), k(K::Del), k(K::PageUp), k(K::PageDown), k(K::ShiftTab), k(K::Enter), kEnd}},
      {"Ctrl+ keys", "\x1b[1;5H\x1b[1;5D\x1b[1;5C\x1bOd\x1bOc",
       {k(K::CtrlHome), k(K::CtrlLeft), k(K::CtrlRight), k(K::CtrlLeft), k(K::CtrlRight), kEnd}},
      {"unknown sequences read whole", "\x1b[15~a\x1b[1;2Ab\x1b[[Ac\x1bOPd",
       {k(K::Other), c('a'), k(K::Other), c('b'), k(K::Other), c('c'), k(K::Other), c('d'), kEnd}},
      {"Esc before other bytes", "\x1bx\x1b\x1b[A\x1b\r\x1b", {k(K::Esc), c('x'), k(K::Esc), k(K::Up), k(K::Esc),
                                                              k(K::Enter), k(K::Esc), kEnd}},
      {"single bytes", std::string("\r\n\t\x7f\x08\x17\x14\x19\x15\x01\x00 ~", 13),
       {k(K::Enter), k(K::Enter), k(K::Tab), k(K::Backspace), k(K::CtrlBackspace), k(K::CtrlW), k(K::CtrlT),
        k(K::CtrlY), k(K::CtrlU), k(K::Other), k(K::Other), c(' '), c('~'), kEnd}},
      {"UTF-8 of U+00A0 to U+00FF is the byte", "\xc3\xa9\xc2\xa0\xc3\xbf", {c(0xE9), c(0xA0), c(0xFF), kEnd}},
      {"UTF-8 of other characters is passed over", "\xe2\x82\xacy\xf0\x9f\x98\x80z\xc2\x85\xe0\x80\xa9",
       {k(K::Other), c('y'), k(K::Other), c('z'), k(K::Other), k(K::Other), kEnd}},
      {"bytes that are no UTF-8 stay bytes", "\xc3" "a\xa9\xe9" "5\xff",
       {c(0xC3), c('a'), c(0xA9), c(0xE9), c('5'), c(0xFF), kEnd}},
  };
  for (const Case& t : cases) EXPECT_EQ(keys_of(t.bytes), t.keys) << t.what;
}

TEST(KeyReader, TheTerminalsOwnSequencesComeFirst) {
  // A terminal whose Backspace sends ^H and whose description has its own End.
  const std::vector<KeySequence> own = {{"\x08", K::Backspace}, {"\x1b[1~", K::End}, {"\x1b[11;3~", K::PageUp}};
  EXPECT_EQ(keys_of("\x08\x7f\x1b[1~\x1b[11;3~\x1b[A", own),
            (std::vector<Key>{k(K::Backspace), k(K::Backspace), k(K::End), k(K::PageUp), k(K::Up), kEnd}));
}

TEST(KeyReader, CtrlCCallsTheInterruptAction) {
  int interrupts = 0;
  EXPECT_EQ(keys_of("\x03" "a", {}, &interrupts), (std::vector<Key>{k(K::Other), c('a'), kEnd}));
  EXPECT_EQ(interrupts, 1);
}

// Bytes split in time: what follows an ESC is waited for about 100 ms.
class SplitKeys : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(::pipe(p_), 0); }
  void TearDown() override {
    if (writer_.joinable()) writer_.join();
    ::close(p_[0]);
    if (p_[1] >= 0) ::close(p_[1]);
  }
  // Writes `first`, then `then` after `gap`, keeping the pipe open.
  void send(std::string first, std::chrono::milliseconds gap, std::string then) {
    if (writer_.joinable()) writer_.join();
    ASSERT_EQ(::write(p_[1], first.data(), first.size()), static_cast<ssize_t>(first.size()));
    writer_ = std::thread([this, gap, then] {
      std::this_thread::sleep_for(gap);
      ssize_t n = ::write(p_[1], then.data(), then.size());
      (void)n;
    });
  }
  int p_[2] = {-1, -1};
  std::thread writer_;
};

TEST_F(SplitKeys, AnArrowSplitOverASlowLinkIsStillAnArrow) {
  // 40 ms between ESC and "[B": within the wait. Under load the writer may
  // wake late, so one of three tries must read Down; a wait shorter than
  // 40 ms reads Esc every time.
  KeyReader reader(p_[0]);
  bool down = false;
  for (int attempt = 0; attempt < 3 && !down; ++attempt) {
    send("\x1b", std::chrono::milliseconds(40), "[B");
    Key first = reader.read();
    down = first == k(K::Down);
    if (!down) {  // read as Esc, then the rest as characters
      EXPECT_EQ(first, k(K::Esc));
      EXPECT_EQ(reader.read(), c('['));
      EXPECT_EQ(reader.read(), c('B'));
    }
  }
  EXPECT_TRUE(down);
}

TEST_F(SplitKeys, ALoneEscIsEscAfterTheWait) {
  KeyReader reader(p_[0]);
  send("\x1b", std::chrono::milliseconds(200), "q");
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(reader.read(), k(K::Esc));
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(KeyReader::kEscapeWaitMs - 5));
  EXPECT_EQ(reader.read(), c('q'));
}

}  // namespace
}  // namespace kestrin
