// The geocoder file's normalisation: the replacement table, independence
// from buffer boundaries, the blanks at the very end, and the stage's files.
#include "text/geocoder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <random>
#include <string>

#include "support/test_support.h"

namespace kestrin {
namespace {

using test::read_file;
using test::TempDir;
using test::visible;
using test::write_file;

using namespace std::string_literals;

// The rule written out literally over the whole stream, as a reference:
// LF -> CR LF everywhere; then CR CR -> CR left to right; then the blanks
// at the very end go.
std::string reference(std::string_view in) {
  // First pass: each LF gets a CR in front, even when it already has one. CR LF thus becomes CR CR
  // LF for now, and the second pass brings it back to CR LF.
  std::string first;
  for (char c : in) {
    if (c == '\n') first += '\r';
    first += c;
  }
  std::string second;
  for (std::size_t i = 0; i < first.size(); ++i) {
    second += first[i];
    // The partner of a pair is skipped, so pairs do not overlap: three CRs give two (one pair and
    // a single), and four also give two. CR CR LF has three CRs after the first pass and so ends
    // as it began.
    if (first[i] == '\r' && i + 1 < first.size() && first[i + 1] == '\r') ++i;
  }
  while (!second.empty() && second.back() == ' ') second.pop_back();
  return second;
}

// The texts are std::string because one row holds a zero byte, at which a plain C string would
// end.
struct Row {
  const char* name;
  std::string in;
  std::string out;
};

// Every row of the replacement table, alone and between other bytes.
const Row kRows[] = {
    {"LF", "\n", "\r\n"},
    {"CR LF", "\r\n", "\r\n"},
    {"lone CR", "\r", "\r"},
    {"CR CR", "\r\r", "\r"},
    {"CR CR LF", "\r\r\n", "\r\r\n"},
    {"LF LF", "\n\n", "\r\n\r\n"},
    {"three CRs", "\r\r\r", "\r\r"},
    {"four CRs", "\r\r\r\r", "\r\r"},
    {"CR CR CR LF", "\r\r\r\n", "\r\r\n"},
    {"LF CR", "\n\r", "\r\n\r"},
    {"0x1A", "\x1A", "\x1A"},
    {"0x00", "\0"s, "\0"s},
    {"tab", "\t", "\t"},
    {"high byte", "\xE9", "\xE9"},
};

TEST(GeocoderRows, EachRowAloneAndInContext) {
  for (const Row& r : kRows) {
    EXPECT_EQ(visible(normalise_geocoder_bytes(r.in)), visible(r.out)) << r.name;
    // The letters around the row put its bytes in the middle of a stream, where a CR is followed
    // by something other than the end.
    EXPECT_EQ(visible(normalise_geocoder_bytes("a" + r.in + "b")), visible("a" + r.out + "b")) << r.name;
    // The reference is checked against the table here because the stream and file tests below take
    // their expected results from it.
    EXPECT_EQ(visible(reference(r.in)), visible(r.out)) << "reference disagrees with the table: " << r.name;
  }
}

TEST(GeocoderRows, TypicalGeocoderLines) {
  EXPECT_EQ(normalise_geocoder_bytes("40.5,-74.25,\"Lakeside, US\"\n41.25,-73.5,\"Hillview, US\"\n"),
            "40.5,-74.25,\"Lakeside, US\"\r\n41.25,-73.5,\"Hillview, US\"\r\n");
  // Input that already has CR LF breaks comes out unchanged.
  EXPECT_EQ(normalise_geocoder_bytes("a,b\r\nc,d\r\n"), "a,b\r\nc,d\r\n");
}

// Only blanks with nothing after them are removed. A break or a tab ends the trimming, so blanks
// in front of a final break stay, while those after it go.
TEST(GeocoderRows, BlanksAtTheVeryEndOnly) {
  const Row cases[] = {
      {"trailing blanks", "abc   ", "abc"},
      {"blanks before CR LF stay", "abc  \r\n", "abc  \r\n"},
      {"blanks before LF stay", "abc  \n", "abc  \r\n"},
      {"blanks after the last break go", "abc\n   ", "abc\r\n"},
      {"inner blanks stay", "a  b", "a  b"},
      {"tab before blanks stays", "a\t  ", "a\t"},
      {"only blanks", "     ", ""},
      {"blanks after a lone CR", "a\r  ", "a\r"},
      {"empty", "", ""},
  };
  for (const Row& r : cases) EXPECT_EQ(visible(normalise_geocoder_bytes(r.in)), visible(r.out)) << r.name;
}

// Inputs where pairs and blanks meet buffer boundaries.
std::vector<std::string> tricky_inputs() {
  std::vector<std::string> v = {"\r\n", "\r\r\n", "\r\r\r\n\n", "ab\r\rcd\r\n\r\n", " \r \n ", "x\r\r\r\r\ry  ",
                                "\n\n\r\r\n\r", "  a  \r\n  "};
  // The fixed seed gives the same inputs on each run, so a failure can be repeated.
  std::mt19937 rng(7);
  const char alphabet[] = {'\r', '\n', ' ', 'a', '\x1A'};
  for (int n = 0; n < 60; ++n) {
    std::string s;
    // At most 24 bytes, because the split test tries every pair of cuts: 325 for an input of that
    // length.
    std::size_t len = 1 + rng() % 24;
    for (std::size_t i = 0; i < len; ++i) s += alphabet[rng() % 5];
    v.push_back(s);
  }
  return v;
}

TEST(GeocoderStream, AnySplitGivesTheWholeStreamResult) {
  for (const std::string& in : tricky_inputs()) {
    const std::string expected = reference(in);
    ASSERT_EQ(visible(normalise_geocoder_bytes(in)), visible(expected)) << visible(in);
    for (std::size_t cut = 0; cut <= in.size(); ++cut) {
      // Cuts that coincide or lie at either end feed empty pieces, which must neither add bytes
      // nor disturb what is remembered from the piece before.
      for (std::size_t cut2 = cut; cut2 <= in.size(); ++cut2) {
        GeocoderNormaliser n;
        std::string out;
        n.feed(std::string_view(in).substr(0, cut), out);
        n.feed(std::string_view(in).substr(cut, cut2 - cut), out);
        n.feed(std::string_view(in).substr(cut2), out);
        // Whether blanks are the last bytes of the stream is known only now, so the output is
        // compared after this call and not before.
        n.finish(out);
        ASSERT_EQ(visible(out), visible(expected)) << visible(in) << " cut at " << cut << "," << cut2;
      }
    }
  }
}

// Here each pair of CRs and each CR LF is split between two calls, so the right result depends
// entirely on what the normaliser carries from one call to the next.
TEST(GeocoderStream, ByteByByte) {
  for (const std::string& in : tricky_inputs()) {
    GeocoderNormaliser n;
    std::string out;
    for (char c : in) n.feed(std::string_view(&c, 1), out);
    n.finish(out);
    EXPECT_EQ(visible(out), visible(reference(in))) << visible(in);
  }
}

// Long inputs of every byte value, the breaks and blanks among runs of
// other bytes, fed in pieces of varied sizes: as the reference.
TEST(GeocoderStream, EveryByteValueInLongRuns) {
  std::mt19937 rng(11);
  for (int n = 0; n < 40; ++n) {
    std::string in;
    const std::size_t len = 1 + rng() % 4000;
    for (std::size_t i = 0; i < len; ++i) {
      // Of 16 equally likely picks, one gives CR, one LF and two a blank. The other twelve take
      // any byte value, which may be one of these three again.
      const unsigned pick = rng() % 16;
      in += pick == 0 ? '\r' : pick == 1 ? '\n' : pick < 4 ? ' ' : static_cast<char>(rng() % 256);
    }
    GeocoderNormaliser normaliser;
    std::string out;
    for (std::size_t at = 0; at < in.size();) {
      // At least one byte is taken each time, so the loop moves on; the last piece is cut to what
      // is left.
      const std::size_t piece = std::min<std::size_t>(in.size() - at, 1 + rng() % 700);
      normaliser.feed(std::string_view(in).substr(at, piece), out);
      at += piece;
    }
    normaliser.finish(out);
    ASSERT_EQ(visible(out), visible(reference(in))) << "input " << n;
  }
}

class GeocoderFile : public ::testing::Test {
 protected:
  // The buffer size is a parameter so that a test can put a boundary exactly where it wants one;
  // the default is 64 KiB.
  std::string run(const std::string& geo, std::size_t buffer = 1 << 16) {
    write_file(dir / "geo.txt", geo);
    normalise_geocoder_file(dir / "geo.txt", dir / "geo2.txt", buffer);
    return read_file(dir / "geo2.txt");
  }
  TempDir dir;
};

TEST_F(GeocoderFile, CrLfWithTheCrAtByte100) {
  // The CR is byte 100, the last of the first buffer, and its LF opens the second. If the LF were
  // treated without regard to the CR before it, CR CR LF would come out. The second run has both
  // in one buffer and must agree.
  std::string in = std::string(99, 'a') + "\r\n" + "b\n";
  ASSERT_EQ(in[99], '\r');
  EXPECT_EQ(visible(run(in, 100)), visible(std::string(99, 'a') + "\r\nb\r\n"));
  EXPECT_EQ(visible(run(in)), visible(std::string(99, 'a') + "\r\nb\r\n"));
}

TEST_F(GeocoderFile, CrCrAcrossByte100) {
  // The two CRs sit at offsets 99 and 100, on either side of the boundary, and still have to
  // become one.
  std::string in = std::string(99, 'a') + "\r\r" + "b";
  EXPECT_EQ(visible(run(in, 100)), visible(std::string(99, 'a') + "\rb"));
}

TEST_F(GeocoderFile, FullHundredsLoseTheirTrailingBlanksToo) {
  // The input fills its buffers exactly, so there is no short last read to mark the end; the
  // trimming may not depend on one.
  std::string in = std::string(97, 'a') + "   ";  // exactly 100 bytes
  EXPECT_EQ(run(in, 100), std::string(97, 'a'));
  std::string two = std::string(150, 'a') + std::string(50, ' ');  // exactly 200 bytes
  EXPECT_EQ(run(two, 100), std::string(150, 'a'));
  // Blanks that fill a whole buffer before the last bytes stay.
  std::string inner = "a" + std::string(250, ' ') + "b";
  // The second buffer, offsets 100 to 199, holds nothing but blanks. They have to come out once
  // the "b" shows that they were not the end.
  EXPECT_EQ(run(inner, 100), inner);
}

TEST_F(GeocoderFile, LfFileOf250BytesGrowsByOnePerLf) {
  std::string in;
  int lfs = 0;
  while (in.size() < 250) {
    in += (in.size() % 10 == 9) ? '\n' : 'x';
    // The LFs fall at offsets 9, 19 and so on up to 249, which makes 25 of them and an output of
    // 275 bytes.
    if (in.back() == '\n') ++lfs;
  }
  ASSERT_EQ(in.size(), 250u);
  std::string out = run(in, 100);
  EXPECT_EQ(out.size(), 250u + static_cast<std::size_t>(lfs));
  EXPECT_EQ(out, reference(in));
}

// 0x1A does not end the text here: the bytes after it are read and it is written like any other,
// even as the last byte.
TEST_F(GeocoderFile, EndOfFileByteIsCopied) { EXPECT_EQ(visible(run("a\n\x1A b\x1A")), visible("a\r\n\x1A b\x1A")); }

TEST_F(GeocoderFile, EmptyFileGivesEmptyFile) { EXPECT_EQ(run(""), ""); }

// A missing input counts as an empty one. The output is still written, so no stale result is left
// for a later reader.
TEST_F(GeocoderFile, MissingInputGivesEmptyOutputReplacingTheOld) {
  write_file(dir / "geo2.txt", "stale contents\r\n");
  normalise_geocoder_file(dir / "geo.txt", dir / "geo2.txt");
  ASSERT_TRUE(std::filesystem::exists(dir / "geo2.txt"));
  EXPECT_EQ(read_file(dir / "geo2.txt"), "");
}

TEST_F(GeocoderFile, OldOutputIsReplacedNotOverlaid) {
  // The old file is far longer than the 3 bytes that replace it, so any remainder would show.
  write_file(dir / "geo2.txt", std::string(1000, 'z'));
  EXPECT_EQ(run("a\n"), "a\r\n");
}

// The caller gets no exception when the output cannot be written, and what stood in its place
// stays there.
TEST_F(GeocoderFile, OutputThatCannotBeCreatedIsSilent) {
  write_file(dir / "geo.txt", "a\n");
  std::filesystem::create_directories(dir / "geo2.txt" / "inside");
  EXPECT_NO_THROW(normalise_geocoder_file(dir / "geo.txt", dir / "geo2.txt"));
  EXPECT_TRUE(std::filesystem::is_directory(dir / "geo2.txt"));
}

TEST_F(GeocoderFile, EveryBufferSizeGivesTheSameBytes) {
  const std::string in = "x\r\n\r\r\n\n\r\r\r  \r\n ab\r\r\x1A\n  ";
  // Sizes from 1 to one more than the input put a boundary at every offset and end with a buffer
  // that holds the whole text.
  for (std::size_t buffer = 1; buffer <= in.size() + 1; ++buffer)
    EXPECT_EQ(visible(run(in, buffer)), visible(reference(in))) << "buffer " << buffer;
}

TEST_F(GeocoderFile, LargeFileAcrossManyBuffers) {
  std::mt19937 rng(11);
  std::string in;
  for (int line = 0; line < 100000; ++line) {
    in += "40.50000,-74.25000,\"Town " + std::to_string(line) + ", US\"";
    // Lone CRs, CR CR LF and blanks before an LF are mixed in among the plain breaks, so many
    // kinds of sequence meet the buffer boundaries. The five blanks added after the loop are the
    // only ones to be trimmed.
    switch (rng() % 5) {
      case 0: in += "\r\n"; break;
      case 1: in += "\r"; break;
      case 2: in += "\r\r\n"; break;
      case 3: in += "   \n"; break;
      default: in += "\n"; break;
    }
  }
  in += "     ";
  EXPECT_TRUE(run(in) == reference(in));
  // The odd size puts the boundaries at other places in the lines than the default does.
  EXPECT_TRUE(run(in, 4093) == reference(in));
}

}  // namespace
}  // namespace kestrin
