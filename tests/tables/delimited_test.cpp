// The delimited append: lines, columns, field texts, and its open error.
#include <gtest/gtest.h>

#include <chrono>
#include <random>
#include <string>
#include <vector>

#include "tables/areas_fixture.h"
#include "tables/delimited.h"

namespace kestrin::test {
namespace {

// The records of a file's lines one by one: cut at each CR LF (a last
// byte 0x1A is none of the last line's, nothing after a final CR LF is a
// line), each as one line alone gives it.
std::string records_line_by_line(std::string_view rest, const Table& table, std::uint32_t& lines) {
  if (!rest.empty() && rest.back() == '\x1A') rest.remove_suffix(1);
  std::string expected;
  lines = 0;
  while (!rest.empty()) {
    const std::size_t end_at = rest.find("\r\n");
    std::string record = table.blank_record();
    fill_from_line(rest.substr(0, end_at), table.file().fields(), record);
    expected += record;
    ++lines;
    rest.remove_prefix(end_at == std::string_view::npos ? rest.size() : end_at + 2);
  }
  return expected;
}

class DelimitedTest : public AreasTest {
 protected:
  // LATIT N(10,5), CODE C(1), LONGIT N(10,5), WORD C(16), WORDCOUNT N(10,5), PERCENTILE N(7,3).
  void open_target() {
    write_dbf(file("geo.dbf"),
              {{"LATIT", 'N', 10, 5}, {"CODE", 'C', 1}, {"LONGIT", 'N', 10, 5}, {"WORD", 'C', 16},
               {"WORDCOUNT", 'N', 10, 5}, {"PERCENTILE", 'N', 7, 3}},
              {});
    ASSERT_TRUE(areas.use("geo"));
  }
  std::string load(const std::string& bytes) {
    write_file(file("geo2.txt"), bytes);
    EXPECT_TRUE(areas.append_delimited("geo2.txt"));
    return dump_dbf(file("geo.dbf"));
  }
  // Appends `bytes` to a new table; checks its records against the lines
  // taken one by one.
  void check_line_by_line(const std::string& bytes, const std::string& what) {
    areas.close_all();
    open_target();
    write_file(file("geo2.txt"), bytes);
    ASSERT_TRUE(areas.append_delimited("geo2.txt")) << what;
    std::uint32_t lines = 0;
    const std::string expected = records_line_by_line(bytes, *areas.table(areas.current()), lines);
    ASSERT_EQ(areas.reccount(), lines) << what;
    const std::string dbf = read_file(file("geo.dbf"));
    const std::size_t header = static_cast<unsigned char>(dbf[8]) | static_cast<unsigned char>(dbf[9]) << 8;
    ASSERT_GE(dbf.size(), header + expected.size()) << what;
    EXPECT_TRUE(dbf.compare(header, expected.size(), expected) == 0) << what;
  }
};

struct Case {
  const char* what;
  std::string bytes;
  std::string records;  // dump of the table: flag, then LATIT|CODE|LONGIT|WORD|WORDCOUNT|PERCENTILE
};

TEST_F(DelimitedTest, LinesAndColumnsBecomeFieldTexts) {
  const std::string zero = "   0.00000";
  const std::vector<Case> cases = {
      {"quoted name", "52.3702157,x,4.8951679,\"Amsterdam, NL\"\r\n",
       "   52.37022|x|   4.89517|Amsterdam, NL   |" + zero + "|  0.000\n"},
      {"only ten characters of a number are read", "37.7749295,x,-122.4194155,\"San Francisco, CA, US\"\r\n",
       "   37.77493|x|-122.41941|San Francisco, C|" + zero + "|  0.000\n"},
      {"header line", "latitude,y,longitude,name\r\n", " " + zero + "|y|" + zero + "|name            |" + zero + "|  0.000\n"},
      {"unquoted comma", "52.37,,4.89,Amsterdam, NL\r\n",
       "   52.37000| |   4.89000|Amsterdam       |" + zero + "|  0.000\n"},
      {"further columns", "1,c,2,\"x\",3.14159265,45.6789,99\r\n",
       "    1.00000|c|   2.00000|x               |   3.14159| 45.679\n"},
      {"after a quoted text up to the comma is skipped", "1,c,2,\"ab\"cd,5\r\n",
       "    1.00000|c|   2.00000|ab              |   5.00000|  0.000\n"},
      {"blanks at a column's start", "  1.5 ,  c,  2.5,   \"x\"\r\n",
       "    1.50000|c|   2.50000|x               |" + zero + "|  0.000\n"},
      {"blanks at an unquoted end stay", "1,,2,  abc  ,\t 7\r\n",
       "    1.00000| |   2.00000|abc             |   7.00000|  0.000\n"},
      {"CR CR LF after a quoted name", "1,c,2,\"Haifa, IL\"\r\r\n",
       "    1.00000|c|   2.00000|Haifa, IL       |" + zero + "|  0.000\n"},
      {"CR CR LF after an unquoted name", "1,c,2,Haifa\r\r\n",
       "    1.00000|c|   2.00000|Haifa\r          |" + zero + "|  0.000\n"},
      {"LF alone is no line end", "1,c,2,\"a\"\n3,4,\"b\"\n",
       "    1.00000|c|   2.00000|a               |   4.00000|  0.000\n"},
      {"lone CR inside a name", "1,c,2,a\rb\r\n", "    1.00000|c|   2.00000|a\rb             |" + zero + "|  0.000\n"},
      {"empty file", "", ""},
      {"empty line", "\r\n", " " + zero + "| |" + zero + "|                |" + zero + "|  0.000\n"},
      {"empty line between two", "1,a,1,\"a\"\r\n\r\n3,b,3,\"b\"\r\n",
       "    1.00000|a|   1.00000|a               |" + zero + "|  0.000\n" + " " + zero + "| |" + zero +
           "|                |" + zero + "|  0.000\n" + "    3.00000|b|   3.00000|b               |" + zero +
           "|  0.000\n"},
      {"last line without CR LF", "1,a,1,\"a\"\r\n3,b,3,b",
       "    1.00000|a|   1.00000|a               |" + zero + "|  0.000\n" +
           "    3.00000|b|   3.00000|b               |" + zero + "|  0.000\n"},
      {"a final 0x1A is ignored", "1,a,1,a\x1A", "    1.00000|a|   1.00000|a               |" + zero + "|  0.000\n"},
      {"a 0x1A after the last CR LF", "1,a,1,a\r\n\x1A",
       "    1.00000|a|   1.00000|a               |" + zero + "|  0.000\n"},
      {"a 0x1A inside is a character", "1,a,1,a\x1A" "b\r\n",
       "    1.00000|a|   1.00000|a\x1A" "b             |" + zero + "|  0.000\n"},
      {"numbers that do not fit are 0", "12345.6,a,-1000,x,10000,1000\r\n",
       " " + zero + "|a|" + zero + "|x               |" + zero + "|  0.000\n"},
      {"signs, rounding half away from zero, seven characters of -99.9995",
       "+1.5,a,-.5,x,0.000005,-99.9995\r\n", "    1.50000|a|  -0.50000|x               |   0.00001|-99.999\n"},
      {"a quote that is never closed", "1,a,2,\"abc, def", "    1.00000|a|   2.00000|abc, def        |" + zero + "|  0.000\n"},
      {"a name longer than its field is cut", "1,abc,2,\"0123456789abcdefXYZ\"\r\n",
       "    1.00000|a|   2.00000|0123456789abcdef|" + zero + "|  0.000\n"},
  };
  for (const Case& c : cases) {
    areas.close_all();
    open_target();
    EXPECT_EQ(visible(load(c.bytes)), visible(c.records)) << c.what;
  }
  EXPECT_TRUE(asked().empty());
}

TEST_F(DelimitedTest, AppendedRecordsAreUnmarkedAndFollowTheTable) {
  open_target();
  areas.append();
  areas.set("WORD", "kept");
  load("1,a,1,\"x\"\r\n2,b,2,\"y\"\r\n");
  EXPECT_EQ(areas.reccount(), 3u);
  EXPECT_EQ(areas.recno(), 3u);  // each line is appended as DBAPPEND does
  EXPECT_EQ(areas.num("LATIT"), whole(2));
  for (const Row& r : read_dbf(file("geo.dbf")).rows) EXPECT_FALSE(r.deleted);
  EXPECT_EQ(read_dbf(file("geo.dbf")).rows[0].values[3], "kept            ");
  EXPECT_EQ(read_dbf(file("geo.dbf")).rows[0].values[0], "          ");  // DBAPPEND's own blank N text
}

TEST_F(DelimitedTest, ALineEndAcrossTwoReadsIsFound) {
  open_target();
  const std::size_t chunk = 1u << 20;
  std::string first = "1,a,2,";
  first += std::string(chunk - 1 - first.size(), 'w');  // its CR is the last byte of the first read
  std::string bytes = first + "\r\n3,b,4,x\r\n";
  ASSERT_EQ(bytes[chunk - 1], '\r');
  EXPECT_EQ(load(bytes), "    1.00000|a|   2.00000|wwwwwwwwwwwwwwww|   0.00000|  0.000\n"
                         "    3.00000|b|   4.00000|x               |   0.00000|  0.000\n");
}

// A 0x1A that ends a read but not the file is a character of its line.
TEST_F(DelimitedTest, A0x1AAtTheEndOfAReadButNotOfTheFileIsKept) {
  open_target();
  const std::size_t chunk = 1u << 20;
  std::string first = "1,a,2,\"";
  first += std::string(chunk - 1 - first.size(), 'w');
  const std::string bytes = first + "\x1A\"\r\n";
  ASSERT_EQ(bytes[chunk - 1], '\x1A');
  EXPECT_EQ(load(bytes), "    1.00000|a|   2.00000|wwwwwwwwwwwwwwww|   0.00000|  0.000\n");
  areas.close_all();
  open_target();
  const std::string second = std::string("1,a,2,\"") + std::string(chunk - 20, ' ') + "\"\r\n3,b,4,\"ab\x1A";
  ASSERT_EQ(second.size(), chunk);  // in the second line, the last byte of the first read
  EXPECT_EQ(visible(load(second + "c\"")), visible("    1.00000|a|   2.00000|                |   0.00000|  0.000\n"
                                                 "    3.00000|b|   4.00000|ab\x1A" "c            |   0.00000|  0.000\n"));
}

// A line cut into pieces anywhere, down to single bytes, gives the record
// of the whole line; only a field's width of each column is held.
TEST_F(DelimitedTest, ALineFedInPiecesGivesTheRecordOfTheWholeLine) {
  open_target();
  const std::vector<FieldLayout>& fields = areas.table(areas.current())->file().fields();
  const std::string blank = areas.table(areas.current())->blank_record();
  const std::vector<std::string> lines = {
      "52.3702157,x,4.8951679,\"Amsterdam, NL\"", "  1.5 ,  c,  2.5,   \"x\"", "1,c,2,\"ab\"cd,5",
      "1,c,2,\"abc, def", "1,,2,  abc  ,\t 7", "1,c,2,\"a\"\n3,4,\"b\"\n", "a\rb,\"\",\",,,,,,,", "", "   ",
      "1,c,2,\"0123456789abcdefXYZ\",12345678901234,9"};
  for (const std::string& line : lines) {
    std::string whole = blank;
    fill_from_line(line, fields, whole);
    for (std::size_t cut = 0; cut <= line.size(); ++cut) {
      LineColumns columns(fields, blank);
      columns.feed(std::string_view(line).substr(0, cut));
      columns.feed(std::string_view(line).substr(cut));
      std::string got;
      columns.finish(got);
      ASSERT_EQ(visible(got), visible(whole)) << visible(line) << " cut at " << cut;
    }
    LineColumns bytewise(fields, blank);
    for (char c : line) bytewise.feed(std::string_view(&c, 1));
    std::string got;
    bytewise.finish(got);
    EXPECT_EQ(visible(got), visible(whole)) << visible(line) << " byte by byte";
  }
}

TEST_F(DelimitedTest, AHundredThousandLinesAreStreamedQuickly) {
  open_target();
  std::string bytes;
  const int n = 100000;
  for (int i = 1; i <= n; ++i)
    bytes += std::to_string(i % 90) + ".5,c,-" + std::to_string(i % 170) + ".25,\"Place " + std::to_string(i) +
             ", US\"\r\n";
  write_file(file("geo2.txt"), bytes);
  auto start = std::chrono::steady_clock::now();
  ASSERT_TRUE(areas.append_delimited("geo2.txt"));
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_EQ(areas.reccount(), static_cast<std::uint32_t>(n));
  EXPECT_EQ(areas.text("WORD"), "Place 100000, US");
  EXPECT_EQ(areas.text("LONGIT"), " -40.25000");
  EXPECT_LT(seconds, 30.0);  // one write per record: about a second unoptimised
}

// Lines of every shape (lone CR and LF, 0x1A, quotes, blanks, empty lines,
// lines longer than a read), several reads of them, with each ending of a
// file: whatever the reads and the groups of lines laid out at once, the
// records are those of the lines one by one, in order.
TEST_F(DelimitedTest, ManyLinesOfEveryShapeGiveTheirRecordsInOrder) {
  const std::string alphabet = std::string("0123456789.-, \"\r\nabXY") + '\x1A';
  std::mt19937 random(2026);
  std::string body;
  while (body.size() < 3 * (std::size_t{1} << 20)) {
    const std::size_t length = random() % 500 == 0 ? 150000 + random() % 600000 : random() % 48;
    std::string line;
    for (std::size_t i = 0; i < length; ++i) line += alphabet[random() % alphabet.size()];
    body += line + "\r\n";
  }
  for (const std::string& end : {std::string(), std::string("7,z,8,\"last\""), std::string("7,z\x1A"),
                                 std::string("\r"), std::string("\x1A")})
    check_line_by_line(body + end, "ending " + visible(end));
  EXPECT_TRUE(asked().empty());
}

// A read that ends just after a line's CR LF, or with the first byte of
// the next line, a CR or an 0x1A whose meaning the next read tells.
TEST_F(DelimitedTest, AReadEndingWhereALineBeginsLeavesNoByteOut) {
  const std::size_t chunk = 1u << 20;
  const std::string head = "1,a,2,\"";
  struct Edge {
    const char* what;
    std::string last_of_read;  // ends the first read
    std::string next;          // begins the second
  } edges[] = {
      {"read ends after a CR LF", "\r\n", "3,b,4,x\r\n"},
      {"a CR begins a line: a lone CR", "\r\n\r", "3,b,4,x\r\n"},
      {"a CR begins a line: an empty line", "\r\n\r", "\n3,b,4,x\r\n"},
      {"a CR begins a line: with a lone LF", "\r\n\r", "\n\n3,b,4,x\r\n"},
      {"an 0x1A begins a line", "\r\n\x1A", "3,b,4,x\r\n"},
      {"an 0x1A begins the last line", "\r\n\x1A", ""},
      {"a lone LF ends the read", "\r\n\n", "3,b,4,x\r\n"},
  };
  for (const Edge& e : edges) {
    std::string bytes = head + std::string(chunk - head.size() - e.last_of_read.size() - 1, 'w') + "\"" +
                        e.last_of_read;
    ASSERT_EQ(bytes.size(), chunk) << e.what;
    check_line_by_line(bytes + e.next + "5,c,6,y\r\n", e.what);
  }
}

TEST_F(DelimitedTest, AFileThatCannotBeOpenedIsReported) {
  open_target();
  answer({Choice::Default});
  EXPECT_FALSE(areas.append_delimited("geo2"));  // ".txt" is added
  EXPECT_EQ(last_asked(), "Error DELIM/1001  Open error: geo2.txt|(DOS Error 2)|Quit Retry Default");
  EXPECT_EQ(asked().back().routine, "__DBDELIM");
  EXPECT_EQ(areas.reccount(), 0u);
  std::filesystem::create_directory(file("dir.txt"));
  answer({});
  EXPECT_EQ(quit_of([&] { areas.append_delimited("dir.txt"); }),
            "Error DELIM/1001  Open error: dir.txt|(DOS Error 21)|Quit Retry Default");
}

}  // namespace
}  // namespace kestrin::test
