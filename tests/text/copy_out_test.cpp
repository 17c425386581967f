// The copy-out: spool bytes to report bytes, its agreement with the old
// 10-byte head / 512-byte chunk copy on layer files, and its failures.
#include "text/copy_out.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "doubles/scripted_choices.h"
#include "support/test_support.h"

namespace kestrin {
namespace {

using test::read_file;
using test::TempDir;
using test::visible;
using test::write_file;

struct Case {
  const char* name;
  std::string spool;
  std::string out;
};

const Case kCases[] = {
    {"one-location matrix", "\r\n0\r\n\x1A", "0\r\n"},
    {"two-location matrix", "\r\n0,3\r\n3,0\r\n\x1A", "0,3\r\n3,0\r\n"},
    {"empty matrix", "\r\n\x1A", ""},
    {"nothing emitted", "\x1A", ""},
    {"empty spool file", "", ""},
    {"header line alone", "\r\ntype,latitude,longitude,name,desc,color,n,width,end_track\x1A",
     "type,latitude,longitude,name,desc,color,n,width,end_track"},
    {"header and two waypoints", "\r\nheader line\r\nW,1\r\nW,2\x1A", "header line\r\nW,1\r\nW,2"},
    {"short first line keeps its break", "\r\nab\r\nc\r\nd\x1A", "ab\r\nc\r\nd"},
    {"0x1A inside lines dropped", "\r\na\x1A" "b\r\ncd\x1A" "e\x1A", "ab\r\ncde"},
    {"0x1A and blanks deep in long lines", "\r\nabcdefghijkl\x1Amnopqrstuvwx yz0123456789  ABCDEFGHIJKLMNOP\x1A   ",
     "abcdefghijklmnopqrstuvwx yz0123456789  ABCDEFGHIJKLMNOP"},
    {"trailing blanks of the last line", "\r\nabc\r\ndef   \x1A", "abc\r\ndef"},
    {"blanks after the 0x1A too", "\r\nabc  \x1A  ", "abc"},
    {"blanks of earlier lines stay", "\r\nabc   \r\ndef\x1A", "abc   \r\ndef"},
    {"blanks before a final break stay", "\r\nabc  \r\n\x1A", "abc  \r\n"},
    {"empty lines inside stay", "\r\na\r\n\r\n\r\nb\x1A", "a\r\n\r\n\r\nb"},
    {"only the first break goes", "\r\n\r\nx\x1A", "\r\nx"},
    {"no leading break: nothing removed at the head", "ab\r\nc\x1A", "ab\r\nc"},
    {"lone CR at the head stays", "\rab\x1A", "\rab"},
    {"CR CR LF at the head", "\r\r\nab\x1A", "\r\r\nab"},
    {"LF alone at the head stays", "\nab\x1A", "\nab"},
    {"a lone CR spool", "\r", "\r"},
    {"only blanks", "\r\n     \x1A", ""},
};

TEST(CopyOutBytes, TableOfSpools) {
  for (const Case& c : kCases) EXPECT_EQ(visible(copy_out_bytes(c.spool)), visible(c.out)) << c.name;
}

TEST(CopyOutBytes, AnySplitGivesTheSameBytes) {
  for (const Case& c : kCases) {
    const std::string& in = c.spool;
    for (std::size_t a = 0; a <= in.size(); ++a) {
      for (std::size_t b = a; b <= in.size(); ++b) {
        CopyOutFilter f;
        std::string out;
        f.feed(std::string_view(in).substr(0, a), out);
        f.feed(std::string_view(in).substr(a, b - a), out);
        f.feed(std::string_view(in).substr(b), out);
        f.finish(out);
        ASSERT_EQ(visible(out), visible(c.out)) << c.name << " cut at " << a << "," << b;
      }
    }
  }
}

// The copy-out as its contract says it, byte by byte: the leading CR LF,
// every 0x1A and the blanks at the very end removed.
std::string plain_copy_out(const std::string& spool) {
  std::string s = spool.rfind("\r\n", 0) == 0 ? spool.substr(2) : spool;
  std::string out;
  for (char c : s)
    if (c != '\x1A') out += c;
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

TEST(CopyOutBytes, RandomSpoolsInRandomPiecesMatchThePlainRule) {
  // Blanks, 0x1A, line breaks and letters in runs of every length, so that
  // blanks held at a piece's end, or before and after an 0x1A, are met.
  std::mt19937 random(20);
  const char alphabet[] = {' ', ' ', ' ', '\x1A', '\r', '\n', 'a', 'Z', ',', '\t'};
  for (int round = 0; round < 2000; ++round) {
    std::string spool = round % 2 == 0 ? "\r\n" : "";
    const int length = static_cast<int>(random() % 200);
    while (static_cast<int>(spool.size()) < length) {
      const char c = alphabet[random() % sizeof alphabet];
      spool.append(1 + random() % 12, c);
    }
    CopyOutFilter f;
    std::string out;
    for (std::size_t at = 0; at < spool.size();) {
      const std::size_t piece = std::min<std::size_t>(spool.size() - at, random() % 40);
      f.feed(std::string_view(spool).substr(at, piece), out);
      at += piece;
    }
    f.finish(out);
    ASSERT_EQ(visible(out), visible(plain_copy_out(spool))) << visible(spool);
  }
}

// The older copy-out, kept here as a reference: a 10-byte head read into 10
// blanks, its CR LF pairs and then its LFs removed and (trimmed head) its
// trailing blanks; then 512-byte chunks read into 512 blanks, 0x1A removed,
// full chunks written whole and the last one without its trailing blanks.
std::string chunked_copy_out(std::string_view spool, bool trim_head) {
  std::size_t pos = 0;
  auto read = [&](std::size_t size, std::size_t& count) {
    std::string buf(size, ' ');
    count = std::min(size, spool.size() - pos);
    buf.replace(0, count, spool.substr(pos, count));
    pos += count;
    return buf;
  };
  auto rtrim = [](std::string s) {
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
  };
  std::size_t count = 0;
  std::string raw = read(10, count);
  std::string no_pairs;
  for (std::size_t i = 0; i < raw.size(); ++i) {
    if (raw[i] == '\r' && i + 1 < raw.size() && raw[i + 1] == '\n') {
      ++i;
    } else {
      no_pairs += raw[i];
    }
  }
  std::string head;
  for (char c : no_pairs)
    if (c != '\n') head += c;
  std::string out = trim_head ? rtrim(head) : head;
  for (;;) {
    std::string buf = read(512, count);
    std::string kept;
    for (char c : buf)
      if (c != '\x1A') kept += c;
    if (count == 512) {
      out += kept;
    } else {
      out += rtrim(kept);
      break;
    }
  }
  return out;
}

std::string spool_of(const std::vector<std::string>& lines) {
  std::string s;
  for (const std::string& l : lines) s += "\r\n" + l;
  return s + "\x1A";
}

// Layer spools: a first line of at least 8 characters (the header line in
// the program), waypoint lines that end in ",,", sizes that sweep across
// the 10 + 512k boundaries, 0x1A past the first 10 bytes.
std::vector<std::string> layer_spools() {
  const std::string header = "type,latitude,longitude,name,desc,color,n,width,end_track";
  std::vector<std::string> spools;
  for (int lines = 0; lines <= 40; lines += (lines < 12 ? 1 : 7)) {
    for (int name = 0; name < 64; ++name) {
      std::vector<std::string> l{header};
      for (int i = 0; i < lines; ++i)
        l.push_back("W,40.50000,-74.25000," + std::string(static_cast<std::size_t>(i == lines - 1 ? name : 5), 'n') +
                    "; US,D,C,2.56,,");
      spools.push_back(spool_of(l));
    }
  }
  // Exactly 10 + 512k bytes: the last chunk is full and the last read finds nothing.
  for (std::size_t target : {10u + 512u, 10u + 1024u, 10u + 1536u, 9u + 512u, 11u + 512u}) {
    std::string s = spool_of({header, "W,1,2,"});
    std::size_t pad = target - s.size();
    spools.push_back(spool_of({header, "W,1,2," + std::string(pad, 'x')}));
    EXPECT_EQ(spools.back().size(), target);
  }
  spools.push_back(spool_of({"1234567", "W,1"}));                     // first line of 7: its CR ends the head
  spools.push_back(spool_of({"12345678"}));                           // first line of 8, alone
  spools.push_back(spool_of({header, "W,a\x1A" "b,,", "W,\x1A,,"}));  // 0x1A beyond the head
  spools.push_back(spool_of({header, "W,x,,", "", "T,y,1"}));         // empty line inside
  spools.push_back(spool_of({header, "W,x   ,,", "W,y,,   "}));         // blanks inside and at the end
  return spools;
}

TEST(CopyOutReference, LayerFilesMatchTheChunkedCopy) {
  int compared = 0;
  for (const std::string& spool : layer_spools()) {
    ASSERT_EQ(visible(copy_out_bytes(spool)), visible(chunked_copy_out(spool, true))) << visible(spool);
    ++compared;
  }
  EXPECT_GT(compared, 700);
}

TEST(CopyOutReference, WhereTheChunkedCopyDiffered) {
  // First line of 6: the old copy ran the first two lines together.
  const std::string short_first = spool_of({"0,2,1", "2,0,5", "1,5,0", ""});
  EXPECT_EQ(visible(chunked_copy_out(short_first, false)), visible("0,2,12,0,5\r\n1,5,0\r\n"));
  EXPECT_EQ(visible(copy_out_bytes(short_first)), visible("0,2,1\r\n2,0,5\r\n1,5,0\r\n"));
  // One location, untrimmed head: the old copy wrote the digit, 0x1A and four blanks.
  EXPECT_EQ(visible(chunked_copy_out("\r\n0\r\n\x1A", false)), visible("0\x1A    "));
  // Missing spool, untrimmed head: ten blanks.
  EXPECT_EQ(chunked_copy_out("", false), std::string(10, ' '));
}

class CopyOutFile : public ::testing::Test {
 protected:
  TempDir dir;
  ScriptedChoices choices;
  ErrorReport errors{choices};
};

TEST_F(CopyOutFile, WritesTheOutputFromTheSpool) {
  write_file(dir / "temp.txt", "\r\nheader line\r\nW,1\x1A");
  write_file(dir / "patents.txt", std::string(3000, 'o'));
  EXPECT_TRUE(copy_out(dir.path(), "temp.txt", "patents.txt", errors));
  EXPECT_EQ(visible(read_file(dir / "patents.txt")), visible("header line\r\nW,1"));
  EXPECT_EQ(read_file(dir / "temp.txt"), "\r\nheader line\r\nW,1\x1A");  // the spool stays
  EXPECT_FALSE(std::filesystem::exists(dir / "patents.txt.new"));
  EXPECT_TRUE(choices.asked().empty());
}

TEST_F(CopyOutFile, MissingSpoolGivesAnEmptyFile) {
  write_file(dir / "coocc.txt", "old rows\r\n");
  EXPECT_TRUE(copy_out(dir.path(), "temp.txt", "coocc.txt", errors));
  ASSERT_TRUE(std::filesystem::exists(dir / "coocc.txt"));
  EXPECT_EQ(read_file(dir / "coocc.txt"), "");
  EXPECT_TRUE(choices.asked().empty());
}

TEST_F(CopyOutFile, LargeSpoolAcrossBuffers) {
  std::mt19937 rng(3);
  std::string spool;
  for (int i = 0; i < 200000; ++i) {
    spool += "\r\n";
    for (int k = 0; k < 1 + static_cast<int>(rng() % 9); ++k) spool += (k % 4 == 3) ? ',' : static_cast<char>('0' + rng() % 10);
    if (rng() % 500 == 0) spool += '\x1A';
    if (rng() % 50 == 0) spool += "  ";
  }
  spool += "\r\n    \x1A";
  write_file(dir / "temp.txt", spool);
  EXPECT_TRUE(copy_out(dir.path(), "temp.txt", "coocc.txt", errors));
  EXPECT_TRUE(read_file(dir / "coocc.txt") == copy_out_bytes(spool));
  EXPECT_EQ(read_file(dir / "coocc.txt").substr(read_file(dir / "coocc.txt").size() - 2), "\r\n");
}

TEST_F(CopyOutFile, OutputThatIsADirectoryRaisesWriteError) {
  write_file(dir / "temp.txt", "\r\nheader line\x1A");
  std::filesystem::create_directories(dir / "patents.txt" / "inside");
  ScriptedChoices script({Choice::Retry, Choice::Default});
  ErrorReport report(script);
  EXPECT_FALSE(copy_out(dir.path(), "temp.txt", "patents.txt", report));
  ASSERT_EQ(script.asked().size(), 2u);
  for (const RuntimeError& e : script.asked()) {
    EXPECT_EQ(e.message(), "Error TERM/2016  Write error: patents.txt");
    EXPECT_NE(e.os_code, 0);
    EXPECT_EQ(e.choices(), (std::vector<Choice>{Choice::Quit, Choice::Retry, Choice::Default}));
  }
  EXPECT_TRUE(std::filesystem::is_directory(dir / "patents.txt" / "inside"));
  EXPECT_FALSE(std::filesystem::exists(dir / "patents.txt.new"));
}

TEST_F(CopyOutFile, CreateFailureLeavesTheOldOutputWhole) {
  write_file(dir / "temp.txt", "\r\nnew header\x1A");
  write_file(dir / "ztest.txt", "old header\r\nW,1");
  std::filesystem::create_directory(dir / "ztest.txt.new");
  ScriptedChoices script({Choice::Default});
  ErrorReport report(script);
  EXPECT_FALSE(copy_out(dir.path(), "temp.txt", "ztest.txt", report));
  ASSERT_EQ(script.asked().size(), 1u);
  EXPECT_EQ(script.asked()[0].message(), "Error TERM/2013  Create error: ztest.txt");
  EXPECT_EQ(script.asked()[0].os_code, EISDIR);
  EXPECT_EQ(read_file(dir / "ztest.txt"), "old header\r\nW,1");
}

// Answers Retry after taking the obstacle away.
class ClearingChoices : public ChoiceSource {
 public:
  explicit ClearingChoices(std::filesystem::path obstacle) : obstacle_(std::move(obstacle)) {}
  Choice choose(const RuntimeError&) override {
    ++asked;
    std::filesystem::remove_all(obstacle_);
    return Choice::Retry;
  }
  int asked = 0;

 private:
  std::filesystem::path obstacle_;
};

TEST_F(CopyOutFile, RetryCopiesAgain) {
  write_file(dir / "temp.txt", "\r\nnew header\r\nW,2\x1A");
  std::filesystem::create_directories(dir / "iztest.txt" / "x");
  ClearingChoices clearing(dir / "iztest.txt");
  ErrorReport report(clearing);
  EXPECT_TRUE(copy_out(dir.path(), "temp.txt", "iztest.txt", report));
  EXPECT_EQ(clearing.asked, 1);
  EXPECT_EQ(visible(read_file(dir / "iztest.txt")), visible("new header\r\nW,2"));
}

TEST_F(CopyOutFile, QuitEndsTheRun) {
  write_file(dir / "temp.txt", "\r\nx\x1A");
  std::filesystem::create_directories(dir / "coocc.txt" / "x");
  ScriptedChoices script({Choice::Quit});
  ErrorReport report(script);
  EXPECT_THROW(copy_out(dir.path(), "temp.txt", "coocc.txt", report), QuitRun);
}

}  // namespace
}  // namespace kestrin
