// Controlling orders, seeks, filters and relations; the NTX files we write
// are walked by an outside reader in the order our moves follow.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "base/numeric.h"
#include "tables/areas_fixture.h"
#include "tables/ntx_writer.h"
#include "tables/number_key.h"

namespace kestrin::test {
namespace {

namespace fs = std::filesystem;

class IndexTest : public AreasTest {
 protected:
  // words.dbf: WORD C(80), VARNAME C(6), TC N(6).
  void open_words(const std::vector<std::string>& words, const std::vector<std::string>& tcs = {},
                  const std::vector<bool>& marks = {}) {
    std::vector<Row> rows;
    for (std::size_t i = 0; i < words.size(); ++i)
      rows.push_back({{words[i], "v" + std::to_string(i + 1), i < tcs.size() ? tcs[i] : "0"},
                      i < marks.size() && marks[i]});
    write_dbf(file("words.dbf"), {{"WORD", 'C', 80}, {"VARNAME", 'C', 6}, {"TC", 'N', 6}}, rows);
    ASSERT_TRUE(areas.use("words"));
  }
  // Record numbers in the order a walk visits them.
  std::string walk() {
    std::string s;
    areas.eval([&] { s += std::to_string(areas.recno()) + " "; });
    return s;
  }
  // Record numbers in the order the outside reader walks an index file.
  std::string outside_walk(const std::string& ntx, char type) {
    std::istringstream in(perl_ntx_walk(file(ntx), type));
    std::string line, s;
    while (std::getline(in, line)) s += line.substr(0, line.find('\t')) + " ";
    return s;
  }
  void apply(const std::string& move) {
    if (move == "top") areas.go_top();
    else if (move == "skip") areas.skip(1);
    else if (move == "back") areas.skip(-1);
    else areas.go_to(static_cast<std::uint32_t>(std::stoul(move.substr(5))));  // "goto N"
  }
  std::string where() {
    return std::to_string(areas.recno()) + (areas.eof() ? " eof" : "") + (areas.found() ? " found" : "");
  }
};

TEST_F(IndexTest, ASignReversedKeyPutsTheLargestFirst) {
  open_words({"a", "b", "c", "d"}, {"5", "9", "5", "2"});
  ASSERT_TRUE(areas.create_index("tc", "-tc"));
  EXPECT_EQ(areas.recno(), 2u);  // the build goes to the first record in the new order
  EXPECT_EQ(walk(), "2 1 3 4 ");
  if (!have_perl_xbase()) GTEST_SKIP() << "Perl XBase not installed";
  EXPECT_EQ(outside_walk("tc.ntx", 'N'), "2 1 3 4 ");
}

TEST_F(IndexTest, CharacterKeysCompareAsUnsignedBytesThenByRecordNumber) {
  open_words({"Essen, DEU", "\xC3\xA9tat", "Essen, DE", "", "essen", "Essen, DE", "Zurich", "Essen, DE"},
             {}, {false, true, false, true, false, false, false, false});  // marked records are indexed too
  ASSERT_TRUE(areas.create_index("word", "word"));
  const std::string expected = "4 3 6 8 1 7 5 2 ";
  EXPECT_EQ(walk(), expected);
  areas.go_to(0);
  std::string back;
  for (areas.skip(-1); !areas.bof(); areas.skip(-1)) back = std::to_string(areas.recno()) + " " + back;
  EXPECT_EQ(back, expected);  // the step back from the first record stays there with BOF
  EXPECT_EQ(areas.recno(), 4u);
  if (!have_perl_xbase()) GTEST_SKIP() << "Perl XBase not installed";
  EXPECT_EQ(outside_walk("word.ntx", 'C'), expected);
}

// Names alike in their first sixteen bytes, in record order that is not
// their order: the rest of the key decides, then the record number.
TEST_F(IndexTest, KeysAlikeInTheirStartAreOrderedByTheirRest) {
  open_words({"Saint-Germain-en-Laye, FR", "Saint-Germain-en-Brie, FR", "Saint-Germain-en-Laye, FR",
              "Saint-Germain-en", "Saint-Germain-en-Brie, FR", "Saint-Germain-em"});
  ASSERT_TRUE(areas.create_index("word", "word"));
  EXPECT_EQ(walk(), "6 4 2 5 1 3 ");
}

// Texts wider than the 256 characters a character key keeps: two names
// equal in their first 256 are equal keys (in record order), a seek of
// either finds the first of them, and the outside reader walks the file
// the same way; as the array and, after a change, as the tree.
TEST_F(IndexTest, KeysWiderThan256CharactersOrderAndSeekOnTheirFirst256) {
  const std::string head(256, 'X');
  std::vector<Row> rows;
  for (const char* tail : {"b, FR", "a, FR", "", "c"}) rows.push_back({{head + tail}});
  rows.push_back({{"A"}});
  write_dbf(file("names.dbf"), {{"NAME", 'C', 300}}, rows);
  ASSERT_TRUE(areas.use("names"));
  ASSERT_TRUE(areas.create_index("name", "name"));
  for (const bool changed : {false, true}) {
    SCOPED_TRACE(changed ? "tree" : "array");
    EXPECT_EQ(walk(), "5 1 2 3 4 ");
    for (const std::string& sought : {head + "a, FR", head + "c", head, head + "zzz"}) {
      EXPECT_TRUE(areas.seek(Value(sought))) << sought.substr(256);
      EXPECT_EQ(areas.recno(), 1u) << sought.substr(256);
    }
    EXPECT_TRUE(areas.seek(Value(head.substr(0, 200))));
    EXPECT_EQ(areas.recno(), 1u);
    EXPECT_FALSE(areas.seek(Value(std::string(255, 'X') + "Y")));
    // A change of a key (to what it was) turns the order into its tree.
    areas.go_to(5);
    areas.set("NAME", Value(std::string("B")));
    areas.set("NAME", Value(std::string("A")));
  }
  areas.close_all();
  if (!have_perl_xbase()) GTEST_SKIP() << "Perl XBase not installed";
  EXPECT_EQ(outside_walk("name.ntx", 'C'), "5 1 2 3 4 ");
}

// Indexes built again (the run keeps its last orders for keys that have not
// changed): the same keys give the same order and file, changed keys, a
// reversed sign, a reopened table or another table their own.
TEST_F(IndexTest, AnIndexBuiltAgainFollowsEveryChange) {
  open_words({"m", "c", "x", "c", "a"}, {"5", "9", "5", "2", "7"});
  ASSERT_TRUE(areas.create_index("word", "word"));
  EXPECT_EQ(walk(), "5 2 4 1 3 ");
  const std::string first = read_file(file("word.ntx"));
  ASSERT_TRUE(areas.create_index("word", "word"));
  EXPECT_EQ(walk(), "5 2 4 1 3 ");
  EXPECT_EQ(read_file(file("word.ntx")), first);

  areas.go_to(3);
  areas.set("WORD", Value(std::string("b")));
  ASSERT_TRUE(areas.create_index("word", "word"));
  EXPECT_EQ(walk(), "5 3 2 4 1 ");

  ASSERT_TRUE(areas.create_index("tc", "tc"));
  EXPECT_EQ(walk(), "4 1 3 5 2 ");
  ASSERT_TRUE(areas.create_index("tc", "-tc"));
  EXPECT_EQ(walk(), "2 5 1 3 4 ");

  areas.close_all();
  write_dbf(file("words.dbf"), {{"WORD", 'C', 80}, {"VARNAME", 'C', 6}, {"TC", 'N', 6}},
            {{{"m", "v1", "5"}}, {{"c", "v2", "9"}}, {{"a", "v3", "5"}}});
  ASSERT_TRUE(areas.use("words"));
  ASSERT_TRUE(areas.create_index("word", "word"));
  EXPECT_EQ(walk(), "3 2 1 ");
}

TEST_F(IndexTest, NumericKeysCompareByValueWithNegativesFirst) {
  write_dbf(file("ti.dbf"), {{"TC", 'N', 8, 2}},
            {{{"3.50"}}, {{"-12.25"}}, {{"0"}}, {{""}}, {{"-0.50"}}, {{"100"}}, {{"3.5"}}, {{"-12.3"}}});
  ASSERT_TRUE(areas.use("ti"));
  ASSERT_TRUE(areas.create_index("tc", "tc"));
  EXPECT_EQ(walk(), "8 2 5 3 4 1 7 6 ");
  ASSERT_TRUE(areas.create_index("ntc", "-TC"));
  EXPECT_EQ(walk(), "6 1 7 3 4 5 2 8 ");
  if (!have_perl_xbase()) GTEST_SKIP() << "Perl XBase not installed";
  EXPECT_EQ(outside_walk("tc.ntx", 'N'), "8 2 5 3 4 1 7 6 ");
  EXPECT_EQ(outside_walk("ntc.ntx", 'N'), "6 1 7 3 4 5 2 8 ");
}

TEST_F(IndexTest, SeekFindsTheFirstKeyThatBeginsWithTheValue) {
  open_words({"Essen, DEU", "Paris, FR", "Essen, DE", "Paris, FRANCE", "Essen, DE", ""});
  ASSERT_TRUE(areas.create_index("word", "word"));
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"Essen, DE", "3 found"},  // exact name (then blanks) sorts before Essen, DEU; lowest record of equals
      {"Essen, DEU", "1 found"},
      {"Essen, D", "3 found"},
      {"Essen, DE ", "3 found"},  // a trailing blank counts as a character
      {"Essen, DEU ", "1 found"},
      {"Paris, FR", "2 found"},
      {"Paris, FRA", "4 found"},
      {"", "6 found"},  // the empty text matches every key: the first in key order
      {"Essen, DE" + std::string(71, ' ') + "xyz", "3 found"},  // longer than the key: cut to its width
      {"Rome", "7 eof"},
      {"Essen, DEUX", "7 eof"},
      {"essen", "7 eof"},
  };
  for (const auto& [value, expected] : cases) {
    EXPECT_EQ(areas.seek(value), expected.find("found") != std::string::npos) << value;
    EXPECT_EQ(where(), expected) << value;
  }
}

TEST_F(IndexTest, SeekOfAShortNameFindsALongerOneWhenItIsAlone) {
  open_words({"Essen, DK", "Essen, DEU"});
  ASSERT_TRUE(areas.create_index("word", "word"));
  EXPECT_TRUE(areas.seek("Essen, DE"));
  EXPECT_EQ(areas.text("WORD").substr(0, 11), "Essen, DEU ");
}

TEST_F(IndexTest, ANumericValueFindsAnEqualNumericKey) {
  open_words({"a", "b", "c", "d"}, {"7", "3", "7", "12"});
  ASSERT_TRUE(areas.create_index("tc", "tc"));
  EXPECT_TRUE(areas.seek(whole(7)));
  EXPECT_EQ(where(), "1 found");
  EXPECT_TRUE(areas.seek(decimal(12.0, 1)));
  EXPECT_EQ(where(), "4 found");
  EXPECT_FALSE(areas.seek(whole(8)));
  EXPECT_EQ(where(), "5 eof");
  ASSERT_TRUE(areas.create_index("ntc", "-tc"));
  EXPECT_TRUE(areas.seek(whole(-3)));
  EXPECT_EQ(where(), "2 found");
  // A value of the other kind is a type error.
  EXPECT_EQ(quit_of([&] { areas.seek("7"); }),
            "Error DBFNTX/1020  Data type error: words.dbf (field TC is of type N, ntc.ntx is sought with a "
            "text)||Quit");
}

// Whole numbers past 2^53, where neighbours share one double: the order,
// the sign-reversed order, seeks, the relation and the key texts of the
// index file are exact. Then the same after a key changes (the tree).
TEST_F(IndexTest, WholeNumbersPastTwoToThe53KeepTheirOrderAndMatches) {
  // 2^53 + 1, 2^53, 2^53 + 2, 2^63 - 1, -(2^53 + 1), 2^53 + 1 again, 5.
  const std::vector<std::string> tcs = {"9007199254740993",
                                        "9007199254740992",
                                        "9007199254740994",
                                        "9223372036854775807",
                                        "-9007199254740993",
                                        "9007199254740993",
                                        "5"};
  std::vector<Row> rows;
  for (const std::string& tc : tcs) rows.push_back({{tc}});
  write_dbf(file("big.dbf"), {{"TC", 'N', 19}}, rows);
  ASSERT_TRUE(areas.use("big"));
  ASSERT_TRUE(areas.create_index("tc", "tc"));
  EXPECT_EQ(walk(), "5 7 2 1 6 3 4 ");
  EXPECT_TRUE(areas.seek(whole(9007199254740993)));
  EXPECT_EQ(where(), "1 found");
  EXPECT_TRUE(areas.seek(whole(9223372036854775807)));
  EXPECT_EQ(where(), "4 found");
  EXPECT_FALSE(areas.seek(whole(9007199254740995)));
  EXPECT_TRUE(areas.seek(decimal(9007199254740992.0, 0)));  // a decimal equal to a whole key
  EXPECT_EQ(where(), "2 found");
  ASSERT_TRUE(areas.create_index("ntc", "-tc"));
  EXPECT_EQ(walk(), "4 3 1 6 2 7 5 ");
  EXPECT_TRUE(areas.seek(whole(-9007199254740994)));
  EXPECT_EQ(where(), "3 found");
  // The key texts: every digit, in the index file's byte order.
  const std::string ntx = read_file(file("tc.ntx"));
  EXPECT_NE(ntx.find("9007199254740993"), std::string::npos);
  EXPECT_NE(ntx.find("9223372036854775807"), std::string::npos);
  EXPECT_LT(ntx_numeric_key(NumberKey::of(whole(9007199254740992)), 19, 0),
            ntx_numeric_key(NumberKey::of(whole(9007199254740993)), 19, 0));
  EXPECT_LT(ntx_numeric_key(NumberKey::of(whole(-9007199254740994)), 19, 0),
            ntx_numeric_key(NumberKey::of(whole(-9007199254740993)), 19, 0));
  // A key changed under its order: the tree keeps them apart too.
  ASSERT_TRUE(areas.create_index("tc", "tc"));
  areas.go_to(7);
  areas.set("TC", whole(9007199254740995));
  EXPECT_EQ(walk(), "5 2 1 6 3 7 4 ");
  EXPECT_TRUE(areas.seek(whole(9007199254740995)));
  EXPECT_EQ(where(), "7 found");
  if (!have_perl_xbase()) GTEST_SKIP() << "Perl XBase not installed";
  areas.close_all();
  EXPECT_EQ(outside_walk("ntc.ntx", 'N'), "4 3 1 6 2 7 5 ");
}

// A child related by a numeric key lands on the record of exactly that value.
TEST_F(IndexTest, ARelationOnWholeNumbersPastTwoToThe53FindsTheExactRecord) {
  write_dbf(file("ti.dbf"), {{"PATNR", 'N', 19}, {"NR", 'C', 4}},
            {{{"9007199254740992", "n1"}}, {{"9007199254740993", "n2"}}});
  write_dbf(file("temp2.dbf"), {{"PATNR", 'N', 19}}, {{{"9007199254740993"}}, {{"9007199254740992"}}});
  ASSERT_TRUE(areas.use("ti"));
  ASSERT_TRUE(areas.create_index("patnr1", "patnr"));
  areas.select(2);
  ASSERT_TRUE(areas.use("temp2"));
  areas.set_relation('a', "patnr");
  std::string nrs;
  for (areas.go_top(); !areas.eof(); areas.skip()) nrs += trim(areas.get('a', "NR").text()) + " ";
  EXPECT_EQ(nrs, "n2 n1 ");
}

TEST_F(IndexTest, SeekMovesOnPastRecordsTheFilterRejects) {
  open_words({"Essen, DEU", "Paris, FR", "Essen, DE", "Paris, FRANCE", "Essen, DE", ""});
  ASSERT_TRUE(areas.create_index("word", "word"));
  areas.set_filter([&] { return areas.recno() != 3; }, "recno() != 3");
  EXPECT_TRUE(areas.seek("Essen, DE"));
  EXPECT_EQ(where(), "5 found");  // the next accepted record still matches
  areas.set_filter([&] { return areas.recno() != 3 && areas.recno() != 5; }, "recno() != 3 .and. recno() != 5");
  EXPECT_TRUE(areas.seek("Essen, DE"));
  EXPECT_EQ(where(), "1 found");  // moved on to Essen, DEU, which begins with the value
  EXPECT_FALSE(areas.seek("Essen, DE "));
  EXPECT_EQ(where(), "1");  // Essen, DEU does not match a trailing blank: not found, not at the end
  areas.set_filter([&] { return areas.recno() == 6; }, "recno() == 6");
  EXPECT_FALSE(areas.seek("Paris"));
  EXPECT_EQ(where(), "7 eof");
}

TEST_F(IndexTest, AFilterThatRejectsEverything) {
  open_words({"b", "a", "c"});
  areas.go_to(2);
  areas.set_filter([] { return false; }, ".f.");
  EXPECT_EQ(areas.recno(), 2u);  // setting a filter does not move
  areas.go_top();
  EXPECT_EQ(where(), "4 eof");
  EXPECT_TRUE(areas.bof());
  EXPECT_EQ(areas.reccount(), 3u);
  ASSERT_TRUE(areas.create_index("word", "word"));
  EXPECT_EQ(where(), "4 eof");
  areas.go_to(1);  // by number, whatever the filter
  EXPECT_EQ(where(), "1");
  areas.clear_filter();
  EXPECT_EQ(walk(), "2 1 3 ");
  if (!have_perl_xbase()) GTEST_SKIP() << "Perl XBase not installed";
  EXPECT_EQ(outside_walk("word.ntx", 'C'), "2 1 3 ");
}

TEST_F(IndexTest, TheFilterSeesItsCandidateAsTheCurrentRecordOfItsArea) {
  open_words({"d", "a", "c", "b", "e"}, {"1", "5", "2", "7", "9"});
  ASSERT_TRUE(areas.create_index("word", "word"));
  areas.select(2);  // the filter is evaluated with area 1 current all the same
  areas.select(1);
  areas.set_filter([&] { return areas.num("TC") >= whole(5); }, "tc >= 5");
  areas.select(2);
  EXPECT_EQ(areas.current(), 2);
  areas.select(1);
  EXPECT_EQ(walk(), "2 4 5 ");
  areas.go_to(3);  // a rejected record, reached by number
  areas.skip(1);
  EXPECT_EQ(areas.recno(), 5u);  // d (record 1) is rejected
  areas.go_to(3);
  areas.skip(-1);
  EXPECT_EQ(areas.recno(), 4u);
  areas.go_to(2);
  areas.skip(-1);
  EXPECT_EQ(where(), "2");
  EXPECT_TRUE(areas.bof());
  // Evaluated from another area's point of view: the area of the filter is current meanwhile.
  areas.select(2);
  areas.table(1)->go_top();
  EXPECT_EQ(areas.table(1)->recno(), 2u);
  EXPECT_EQ(areas.current(), 2);
}

TEST_F(IndexTest, ANewIndexReplacesTheOldOneAndGoesTopByTheFilter) {
  open_words({"b", "a", "c"}, {"1", "3", "2"});
  ASSERT_TRUE(areas.create_index("word", "word"));
  EXPECT_EQ(walk(), "2 1 3 ");
  areas.set_filter([&] { return areas.num("TC") < whole(3); }, "tc < 3");
  ASSERT_TRUE(areas.create_index("tc", "-tc"));
  EXPECT_EQ(areas.recno(), 3u);  // record 2 comes first by -tc but the filter rejects it
  EXPECT_EQ(walk(), "3 1 ");
  EXPECT_TRUE(fs::exists(file("word.ntx")));
  areas.clear_index();
  EXPECT_EQ(walk(), "1 3 ");
}

TEST_F(IndexTest, PackRenumbersAndRebuildsTheIndex) {
  open_words({"d", "c", "b", "a"}, {}, {false, true, false, false});
  ASSERT_TRUE(areas.create_index("word", "word"));
  areas.go_to(1);
  areas.del();  // now records 1 and 2 are marked
  ASSERT_TRUE(areas.pack());
  EXPECT_EQ(areas.reccount(), 2u);
  EXPECT_EQ(where(), "2");  // top of the index: a, now record 2
  EXPECT_EQ(walk(), "2 1 ");
  if (!have_perl_xbase()) GTEST_SKIP() << "Perl XBase not installed";
  EXPECT_EQ(outside_walk("word.ntx", 'C'), "2 1 ");
}

TEST_F(IndexTest, AssigningAKeyFieldKeepsTheOrderAndTheFile) {
  open_words({"b", "d", "f"});
  ASSERT_TRUE(areas.create_index("word", "word"));
  areas.go_to(3);
  areas.set("WORD", "a");
  EXPECT_EQ(walk(), "3 1 2 ");
  areas.append();  // a blank key sorts first
  EXPECT_EQ(walk(), "4 3 1 2 ");
  areas.go_to(4);
  areas.set("word", "c");
  EXPECT_EQ(walk(), "3 1 4 2 ");
  EXPECT_TRUE(areas.seek("c"));
  EXPECT_EQ(where(), "4 found");
  areas.skip(1);
  EXPECT_EQ(areas.recno(), 2u);
  areas.close_area();  // the changed order is written when the table closes
  if (!have_perl_xbase()) GTEST_SKIP() << "Perl XBase not installed";
  EXPECT_EQ(outside_walk("word.ntx", 'C'), "3 1 4 2 ");
}

TEST_F(IndexTest, ManyAppendsIntoAnIndexedTableStayInOrder) {
  open_words({"m"});
  ASSERT_TRUE(areas.create_index("word", "word"));
  const int n = 20000;
  for (int i = n; i >= 1; --i) {
    areas.append();
    std::string key = str(whole(i), 6);
    areas.set("WORD", key);
  }
  EXPECT_TRUE(areas.seek(str(whole(1), 6)));
  EXPECT_EQ(areas.recno(), static_cast<std::uint32_t>(n + 1));
  std::string last, ordered = "yes";
  areas.eval([&] {
    std::string w = areas.text("WORD");
    if (w < last) ordered = "no at " + std::to_string(areas.recno());
    last = w;
  });
  EXPECT_EQ(ordered, "yes");
  EXPECT_EQ(areas.recno(), static_cast<std::uint32_t>(n + 2));
}

TEST_F(IndexTest, IndexFailuresAreReported) {
  open_words({"a"});
  fs::create_directory(file("nr.ntx"));
  answer({Choice::Default});
  EXPECT_FALSE(areas.create_index("nr", "word"));
  EXPECT_EQ(last_asked(), "Error DBFNTX/1006  Create error: nr.ntx|(DOS Error 21)|Quit Retry Default");
  EXPECT_EQ(asked().back().routine, "DBCREATEINDEX");
  answer({});
  EXPECT_EQ(quit_of([&] { areas.create_index("x", "nosuch"); }),
            "Error BASE/1003  Variable does not exist: NOSUCH||Quit Retry");
  EXPECT_EQ(quit_of([&] { areas.create_index("x", "-word"); }),
            "Error DBFNTX/1020  Data type error: words.dbf (field WORD is of type C, \"-word\" needs a "
            "number)||Quit");
}

// An index without its file (a reader of a finished run): the same order
// and seeks as the file's index, on a table open for reading, and not a
// byte written anywhere.
TEST_F(IndexTest, AnIndexInMemoryOrdersAndSeeksAsItsFileWouldAndWritesNothing) {
  const std::vector<std::string> words = {"Essen, DEU", "Paris, FR", "Essen, DE", "Paris, FRANCE", "Essen, DE", ""};
  open_words(words);
  ASSERT_TRUE(areas.create_index("word", "word"));
  std::vector<std::uint32_t> by_file;
  for (areas.go_top(); !areas.eof(); areas.skip(1)) by_file.push_back(areas.recno());
  areas.close_all();
  fs::remove(file("word.ntx"));
  const std::string before = read_file(file("words.dbf"));

  DbfFile::Opened opened = DbfFile::open(file("words.dbf"), Access::ReadOnly);
  ASSERT_EQ(opened.status, OpenStatus::Ok);
  Table t(std::move(opened.file), errors, "words");
  ASSERT_TRUE(t.use_index("word", "TEST"));
  EXPECT_EQ(t.recno(), by_file.front());
  EXPECT_EQ(t.order()->records(), by_file);
  const std::vector<std::pair<std::string, std::uint32_t>> seeks = {
      {"Essen, DE", 3}, {"Essen, DEU", 1}, {"Paris, FRA", 4}, {"Essen, DE" + std::string(71, ' '), 3}, {"Rome", 0}};
  for (const auto& [value, recno] : seeks) EXPECT_EQ(t.look_up(Value(value), "TEST"), recno) << value;
  EXPECT_TRUE(t.seek(Value("Paris, FR"), "TEST"));
  EXPECT_EQ(t.recno(), 2u);
  t.close();
  EXPECT_EQ(read_file(file("words.dbf")), before);
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
}

class RelationTest : public IndexTest {
 protected:
  // Area 1: geo.dbf (WORD C(80)); area 2: words.dbf with word.ntx; relation a -> b on WORD.
  void relate(const std::vector<std::string>& geo, const std::vector<std::string>& words) {
    std::vector<Row> rows;
    for (const std::string& w : geo) rows.push_back({{w}});
    write_dbf(file("geo.dbf"), {{"WORD", 'C', 80}}, rows);
    areas.select(2);
    open_words(words);
    ASSERT_TRUE(areas.create_index("word3", "word"));
    areas.select(1);
    ASSERT_TRUE(areas.use("geo"));
    areas.clear_relation();
    areas.set_relation('b', "WORD");
  }
  std::string child() {
    Table* t = areas.table(2);
    return std::to_string(t->recno()) + (t->eof() ? " eof" : "");
  }
};

TEST_F(RelationTest, TheChildFollowsEveryMoveOfTheParent) {
  relate({"Paris, FR", "Essen, DE", "Rome, IT", "Essen, DEU"}, {"Essen, DEU", "Paris, FR", "Essen, DE"});
  EXPECT_EQ(child(), "2");  // set on the parent's current record at once
  const std::vector<std::pair<std::string, std::string>> steps = {
      {"skip", "3"},           // Essen, DE: the padded texts are equal only for record 3
      {"skip", "4 eof"},       // Rome, IT: no such name
      {"skip", "1"},           // Essen, DEU
      {"skip", "4 eof"},       // parent at its end position
      {"back", "1"},
      {"goto 1", "2"},
      {"goto 0", "4 eof"},
      {"top", "2"},
  };
  for (const auto& [move, expected] : steps) {
    apply(move);
    EXPECT_EQ(child(), expected) << move;
  }
  std::string seen;
  areas.eval([&] { seen += alltrim(areas.get('b', "VARNAME").text()) + ","; });
  EXPECT_EQ(seen, "v2,v3,,v1,");
  EXPECT_EQ(child(), "4 eof");
  EXPECT_EQ(areas.current(), 1);
}

TEST_F(RelationTest, AClearedRelationNoLongerMovesTheChild) {
  relate({"Paris, FR", "Essen, DE"}, {"Essen, DE", "Paris, FR"});
  EXPECT_EQ(child(), "2");
  areas.clear_relation();
  areas.skip(1);
  EXPECT_EQ(child(), "2");
}

TEST_F(RelationTest, ANumericKeyFindsTheEqualNumber) {
  write_dbf(file("ti.dbf"), {{"PATNR", 'N', 8}, {"NR", 'C', 4}}, {{{"30", "n1"}}, {{"10", "n2"}}});
  write_dbf(file("temp2.dbf"), {{"PATNR", 'N', 10}}, {{{"10"}}, {{"20"}}, {{"30"}}});
  ASSERT_TRUE(areas.use("ti"));
  ASSERT_TRUE(areas.create_index("patnr1", "patnr"));
  areas.select(2);
  ASSERT_TRUE(areas.use("temp2"));
  ASSERT_TRUE(areas.create_index("patnr2", "patnr"));
  areas.clear_relation();
  areas.set_relation('a', "patnr");
  std::string seen;
  areas.eval([&] { seen += areas.get('a', "NR").text() + ","; });
  EXPECT_EQ(seen, "n2  ,    ,n1  ,");
}

}  // namespace
}  // namespace kestrin::test
