// kestrin-import's refusals and checks: bad rows as a table of rows with the
// message each gets, failures that write nothing, --force, encodings, and
// the exact fractional counts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "import/fractional_count.h"
#include "support/dbf_fixture.h"
#include "support/test_support.h"

namespace kestrin::test {
namespace {

namespace fs = std::filesystem;

// Starts the real program with `dir` as its folder, so the tests judge exit status and stderr as a
// user would see them. File arguments stay relative, which is why the expected messages begin with
// a bare "links.csv" and name the output folder as ".".
Result import(const fs::path& dir, const std::vector<std::string>& args) {
  std::vector<std::string> argv = {KESTRIN_IMPORT_BINARY};
  argv.insert(argv.end(), args.begin(), args.end());
  return run_program(argv, dir, "");
}

const char kHeader[] = "patent_id,city,state,country,citations,lat,lon\n";
const char kGood[] = "P1,Munich,,DE,3,48.1372,11.5756\n";

// Each bad row comes on line 3, after a good one, and is left out with its
// message; the good row is imported (exit 2).
TEST(ImportRows, BadRowsAreReportedWithFileAndLineAndLeftOut) {
  struct Case {
    const char* row;
    const char* message;
  };
  const Case cases[] = {
      {",Paris,,FR,1,,", "the patent id is missing"},
      {"P2,,,FR,1,,", "the place is missing"},
      {"P2,Paris,,France,1,,", "country \"France\" is not a code (two or three letters, such as DE)"},
      {"P2,Paris,,F1,1,,", "country \"F1\" is not a code (two or three letters, such as DE)"},
      {"P2,Paris,,,1,,", "the country code is missing"},
      {"P2,Austin,Texas,US,1,,",
       "state \"Texas\" is not a code (one to three letters or digits, such as CA or BY)"},
      {"P2,Paris,,FR,-1,,", "citation count \"-1\" is not a whole number >= 0"},
      {"P2,Paris,,FR,2.5,,", "citation count \"2.5\" is not a whole number >= 0"},
      {"P2,Paris,,FR,,,", "citation count \"\" is not a whole number >= 0"},
      {"P2,Paris,,FR,1234567890123456789,,",
       "citation count \"1234567890123456789\" has more than 18 digits"},
      {"P1,Berlin,,DE,4,,", "patent \"P1\" with 4 citations where line 2 gives 3"},
      {"P2,Paris,,FR,1,95,2", "latitude \"95\" is not a number from -90 to 90"},
      {"P2,Paris,,FR,1,48.8,east", "longitude \"east\" is not a number from -180 to 180"},
      {"P2,Paris,,FR,1,48.8,", "a latitude without a longitude"},
      {"P2,Paris,FR,1,48.8,2.3",
       "6 fields where the header has 7 (a separator inside a text that is not between double quotes?)"},
      {"P2,\"Le \"\"Vieux\"\" Port\",,FR,1,,",
       "place \"Le \"Vieux\" Port\" holds a double quote, which geo.txt "
       "cannot carry"},
      {"P2,\"Paris\nNord\",,FR,1,,", "place \"Paris<0A>Nord\" holds a control byte"},
      {"P2,Par\xE9s,,FR,1,,",
       "place \"Par\xE9s\" is not UTF-8 text (give the file's encoding with --encoding, "
       "e.g. --encoding latin1)"},
      {"P2,Llanfairpwllgwyngyllgogerychwyrndrobwllllantysiliogogogoch Llanfairpwllgwyngyll,,GB,1,,",
       "location name \"Llanfairpwllgwyngyllgogerychwyrndrobwlll...\" is 83 bytes long; the location table "
       "holds 80"},
  };
  // A new folder for every case: without --force the program refuses a folder that already holds
  // its tables, so a shared one would fail from the second case on.
  for (const Case& c : cases) {
    TempDir dir;
    write_file(dir / "links.csv", std::string(kHeader) + kGood + c.row + "\n");
    const Result r = import(dir.path(), {"links.csv"});
    EXPECT_EQ(r.status, 2) << c.row << "\n" << r.err;
    // Takes the first line of stderr with its newline. With no newline at all, npos + 1 wraps to 0
    // and the text compared is empty, so the check fails without throwing.
    EXPECT_EQ(r.err.substr(0, r.err.find('\n') + 1),
              std::string("kestrin-import: links.csv:3: ") + c.message + "; row left out\n")
        << c.row;
    // The row count includes the row left out: 2 rows read, 1 of them dropped.
    EXPECT_NE(r.err.find("links.csv: 2 rows, 1 left out"), std::string::npos) << r.err;
    // The dump shows fields at their full width. STATE has no value in any row here and still
    // takes one blank, hence "| |". P2 must leave no trace.
    EXPECT_EQ(dump_dbf(dir / "temp2.dbf"), " P1|n1|Munich, DE| |DE\n") << c.row;
  }
}

// A bad row's line counts CR LF, LF and a lone CR (as old spreadsheets
// end lines) alike, and the line breaks inside a quoted field.
TEST(ImportRows, BadRowLinesCountEveryKindOfLineEnd) {
  struct Case {
    const char* what;
    const char* links;
    int line;
  };
  const Case cases[] = {
      {"LF", "patent_id,city,country,note\nP1,Munich,DE,\nP2,Paris,France,\n", 3},
      {"CR LF", "patent_id,city,country,note\r\nP1,Munich,DE,\r\nP2,Paris,France,\r\n", 3},
      {"CR", "patent_id,city,country,note\rP1,Munich,DE,\rP2,Paris,France,\r", 3},
      {"CR, blank lines", "patent_id,city,country,note\r\rP1,Munich,DE,\r\r\rP2,Paris,France,", 6},
      {"quoted CR LF", "patent_id,city,country,note\nP1,Munich,DE,\"two\r\nlines\"\nP2,Paris,France,\n", 4},
      {"quoted CR", "patent_id,city,country,note\rP1,Munich,DE,\"two\rlines\"\rP2,Paris,France,\r", 4},
  };
  for (const Case& c : cases) {
    TempDir dir;
    write_file(dir / "links.csv", c.links);
    const Result r = import(dir.path(), {"links.csv"});
    EXPECT_EQ(r.status, 2) << c.what << "\n" << r.err;
    EXPECT_EQ(r.err.substr(0, r.err.find('\n') + 1),
              "kestrin-import: links.csv:" + std::to_string(c.line) +
                  ": country \"France\" is not a code (two or three letters, such as DE); row left out\n")
        << c.what;
    EXPECT_EQ(dump_dbf(dir / "temp2.dbf"), " P1|n1|Munich, DE| |DE\n") << c.what;
  }
}

TEST(ImportRows, PatentsTableGivesTheCountsAndItsConflictsAreLeftOut) {
  TempDir dir;
  write_file(dir / "links.csv", "patent,city,country\nA7,Lyon,FR\nB8,Lyon,FR\nC9,Nice,FR\n");
  // Line by line: A7 4 and B8 12 are taken, the second A7 agrees and is merged, B8 13 conflicts
  // and is dropped so that 12 stands, X1 has no count and is dropped, D4 0 is taken. The
  // semicolons here and the commas in links.csv show that the separator is found for each file by
  // itself.
  write_file(dir / "patents.csv", "Patent;Times_Cited\nA7;4\nB8;12\nA7;4\nB8;13\nX1;\nD4;0\n");
  const Result r = import(dir.path(), {"links.csv", "patents.csv"});
  EXPECT_EQ(r.status, 2) << r.err;
  // All of stderr is compared, so the order counts too: dropped rows first, then what was read,
  // what was written, and the notes.
  EXPECT_EQ(
      r.err,
      "kestrin-import: patents.csv:5: patent \"B8\" again, with 13 citations where line 3 gives 12; row left "
      "out\n"
      "kestrin-import: patents.csv:6: citation count \"\" is not a whole number >= 0; row left out\n"
      "kestrin-import: read patents.csv: 6 rows, 2 left out; links.csv: 3 rows, 0 left out\n"
      "kestrin-import: wrote in .: ti.dbf 4 patents (1 without links), temp2.dbf 3 links, words.dbf 2 "
      "locations\n"
      "kestrin-import: citation counts from patents.csv; 1 patent of links.csv is not in it and count 0 "
      "citations; 1 row repeating a patent with the same count merged\n"
      "kestrin-import: no coordinates in links.csv: geo.txt is still to be made (by a geocoder, or with "
      "--geocode)\n");
  // Patents are numbered in the order of patents.csv, then those known from links.csv alone: C9
  // comes last with count 0. D4 is kept although it has no link.
  EXPECT_EQ(dump_dbf(dir / "ti.dbf"), " A7|n1| 4\n B8|n2|12\n D4|n3| 0\n C9|n4| 0\n");
  // A7 and B8 have one link each, so Lyon gets 1/1 + 1/1 = 2.00000 from 2 patents and 2 links. D4,
  // without links, adds nothing to any location.
  EXPECT_EQ(dump_dbf(dir / "words.dbf"), " Lyon, FR|v1|2.00000|2|2\n Nice, FR|v2|1.00000|1|1\n");
  EXPECT_FALSE(fs::exists(dir / "geo.txt"));
}

// The same kind of bad row gives exit 2 and tables without --strict; here it costs the good row as
// well and the status is 1.
TEST(ImportRows, StrictStopsAtTheFirstBadRowAndWritesNothing) {
  TempDir dir;
  write_file(dir / "links.csv", std::string(kHeader) + kGood + "P2,Paris,,France,1,,\n");
  const Result r = import(dir.path(), {"--strict", "links.csv"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(
      r.err,
      "kestrin-import: links.csv:3: country \"France\" is not a code (two or three letters, such as DE) "
      "(--strict: nothing written)\n");
  // The one entry is links.csv itself. Counting entries, rather than looking for known table
  // names, also catches a half-written file under a temporary name.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
}

// Failures that stop the import before anything is written: the message,
// exit 1, the folder as it was.
TEST(ImportRows, FailuresWriteNothing) {
  struct Case {
    std::vector<std::string> args;
    const char* links;
    const char* message;
  };
  // The bad-option cases come with an empty links.csv, yet expect the option's message and not
  // "empty": options are checked before the table is read. An unclosed quote is reported on the
  // line where its field opens (2), not at the end of the file where it is noticed.
  const Case cases[] = {
      {{"links.csv"},
       "patent_id,ort,country\nP1,Munich,DE\n",
       "links.csv: no column for --city (none of city, place, town, disambig_city, inventor_city): name it "
       "with "
       "--city; the header has: \"patent_id\", \"ort\", \"country\""},
      {{"--city", "ort", "links.csv"},
       "patent_id,city,country\nP1,Munich,DE\n",
       "links.csv: no column \"ort\" (--city); the header has: \"patent_id\", \"city\", \"country\""},
      {{"links.csv"},
       "patent_id,city,country,lat\nP1,Munich,DE,48\n",
       "links.csv: a latitude column but no longitude (--lon); the header has: \"patent_id\", \"city\", "
       "\"country\", \"lat\""},
      {{"links.csv"},
       "patent_id,city,country\nP1,\"Munich,DE\nP2,Berlin,DE\n",
       "links.csv:2: a quoted field is not closed: a double quote is missing (write a quote inside a quoted "
       "field as \"\")"},
      {{"links.csv"}, "", "links.csv: empty: the first line must name the columns"},
      {{"links.csv"},
       "patent_id,city,country\n,Munich,DE\n",
       "links.csv: no link could be imported: nothing written"},
      {{"missing.csv"}, "", "missing.csv: cannot be read: No such file or directory"},
      {{"--encoding", "klingon", "links.csv"},
       "patent_id,city,country\n",
       "unknown encoding \"klingon\" (give an iconv name such as latin1, cp1252 or utf-16; `iconv -l` lists "
       "them)"},
      {{"--encoding", "ascii", "links.csv"},
       "patent_id,city,country\nP1,Munich,DE\nP2,K\xF6ln,DE\n",
       "links.csv:3: bytes that are not ascii text (give the file's encoding with --encoding)"},
      {{"--separator", "|", "links.csv"},
       "",
       "--separator takes ',', ';' or 'tab', not \"|\" (kestrin-import --help "
       "tells the options)"},
      {{"--frobnicate", "links.csv"},
       "",
       "unknown option \"--frobnicate\" (kestrin-import --help tells the options)"},
      {{}, "", "no LINKS table given (kestrin-import --help tells the options)"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    // Written even when the arguments name another file or none, so that the folder holds exactly
    // one entry before every run and the count below fits all cases.
    write_file(dir / "links.csv", c.links);
    const Result r = import(dir.path(), c.args);
    EXPECT_EQ(r.status, 1) << c.message;
    EXPECT_EQ(r.err, std::string("kestrin-import: ") + c.message + "\n");
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1) << c.message;
  }
}

TEST(ImportRows, EarlierFilesAreReplacedOnlyWithForce) {
  TempDir dir;
  write_file(dir / "links.csv", "patent_id,city,country\nP1,Munich,DE\n");
  write_file(dir / "words.dbf", "old words");
  // The importer writes no coocc.dbf itself, but a matrix left from the old tables would not match
  // the new words.dbf. It therefore counts as a file in the way, and --force removes it instead of
  // replacing it.
  write_file(dir / "coocc.dbf", "old matrix");
  const Result refused = import(dir.path(), {"links.csv"});
  EXPECT_EQ(refused.status, 1);
  EXPECT_EQ(refused.err,
            "kestrin-import: .: already holds words.dbf, coocc.dbf; give --force to replace them (coocc.dbf, "
            "the link "
            "matrix of the tables replaced, is then removed)\n");
  EXPECT_EQ(read_file(dir / "words.dbf"), "old words");
  EXPECT_FALSE(fs::exists(dir / "ti.dbf"));

  // Runs in the folder the refused call left, so it also depends on that call having changed
  // nothing.
  const Result forced = import(dir.path(), {"--force", "links.csv"});
  EXPECT_EQ(forced.status, 0) << forced.err;
  EXPECT_NE(forced.err.find("removed coocc.dbf, the link matrix of the tables replaced\n"),
            std::string::npos);
  EXPECT_EQ(dump_dbf(dir / "words.dbf"), " Munich, DE|v1|1.00000|1|1\n");
  EXPECT_FALSE(fs::exists(dir / "coocc.dbf"));
}

// Latin-1 text as UTF-16, little-endian, with its byte order mark.
std::string utf16le(std::string_view latin1) {
  std::string out = "\xFF\xFE";
  // A Latin-1 byte has the same number as its Unicode character, so the low byte is the character
  // and the high byte is 0. The zero is appended as a counted char because a "\0" literal would be
  // read as an empty C string.
  for (char c : latin1) out.append(1, c).append(1, '\0');
  return out;
}

TEST(ImportRows, EncodingsSeparatorsAndQuotingGiveTheSameUtf8Names) {
  // Widths are in bytes, not letters: "Genève GE, CH" takes 14 and "Köln, DE" 9, so the latter is
  // padded with 5 blanks. STATE is two wide because of GE.
  const std::string expected = " P1|n1|K\xC3\xB6ln, DE     |  |DE\n P2|n2|Gen\xC3\xA8ve GE, CH|GE|CH\n";
  struct Case {
    std::vector<std::string> args;
    // A std::string and not a const char*, because the UTF-16 case holds zero bytes that would end
    // a C string early.
    std::string bytes;
  };
  // Between them the cases also need a lower-case country raised to capitals, CH-GE cut to GE,
  // blanks around a place trimmed, a UTF-8 byte order mark skipped and an empty line passed over.
  // When adding text, mind that a \x escape swallows any hex digits that follow it.
  const Case cases[] = {
      {{"links.csv"}, "patent_id,city,state,country\nP1,K\xC3\xB6ln,,de\nP2,Gen\xC3\xA8ve,GE,CH\n"},
      {{"links.csv"},
       "\xEF\xBB\xBFpatent_id,city,state,country\r\nP1,\"K\xC3\xB6ln\",,DE\r\nP2, Gen\xC3\xA8ve "
       ",CH-GE,CH\r\n"},
      {{"--encoding", "latin1", "links.csv"},
       "patent_id;city;state;country\nP1;K\xF6ln;;DE\nP2;Gen\xE8ve;GE;CH\n"},
      {{"links.csv"},
       "patent_id\tcity\tstate\tcountry\nP1\tK\xC3\xB6ln\t\tDE\n\nP2\tGen\xC3\xA8ve\tGE\tCH\n"},
      {{"--separator", "tab", "--encoding", "UTF-16", "links.csv"},
       utf16le("patent_id\tcity\tstate\tcountry\nP1\tK\xF6ln\t\tDE\nP2\tGen\xE8ve\tGE\tCH\n")},
  };
  for (const Case& c : cases) {
    TempDir dir;
    write_file(dir / "links.csv", c.bytes);
    const Result r = import(dir.path(), c.args);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(dump_dbf(dir / "temp2.dbf"), expected) << c.args.front();
  }
}

TEST(ImportRows, SummaryNotesWhatKestrinCannotHold) {
  TempDir dir;
  std::string links = "patent_id,city,country\n";
  // One patent per town gives 2047 locations, and Big below makes 2048, two over the matrix limit.
  // The 10000 Q patents have one link each, so Big's fractional count is 10000, just past
  // 9999.99999.
  for (int i = 1; i <= 2047; ++i) links += "P" + std::to_string(i) + ",Town " + std::to_string(i) + ",DE\n";
  for (int i = 1; i <= 10000; ++i) links += "Q" + std::to_string(i) + ",Big,DE\n";
  write_file(dir / "links.csv", links);
  const Result r = import(dir.path(), {"links.csv"});
  // Notes do not change the exit status: the tables are written in full.
  EXPECT_EQ(r.status, 0) << r.err;
  // Keeps everything from the first note to the end, so the notes must come last. Without any
  // note, substr throws and the test fails.
  const std::string notes = r.err.substr(r.err.find("kestrin-import: note:"));
  EXPECT_EQ(notes,
            "kestrin-import: note: 2048 locations; kestrin generates a link matrix for at most 2046 (answer "
            "N to its "
            "links question)\n"
            "kestrin-import: note: Big, DE has a fractional count of 10000.00000, more than kestrin's "
            "location table "
            "holds (9999.99999)\n");
}

// Calls the function directly, without running the program. A share {of, k} adds k/of, as {3, 2}
// giving 0.66667 shows.
TEST(ImportRows, FractionalCountsAreRoundedOnceFromTheExactSum) {
  using import::Share;
  struct Case {
    std::vector<Share> shares;
    const char* text;
  };
  const std::vector<Share> primes = {{53, 1}, {59, 1}, {61, 1}, {67, 1}, {71, 1}, {73, 1},
                                     {79, 1}, {83, 1}, {89, 1}, {97, 1}, {101, 1}};
  std::vector<Share> whole_primes;
  // Turns every share into p/p, which is 1, so the eleven sum to a whole number although the
  // denominators stay as awkward as before.
  for (const Share& s : primes) whole_primes.push_back({s.of, s.of});
  // The case with 7, 11, 13 and 1000003 tells a single rounding from many: the exact sum is
  // 0.434144..., giving 0.43414, while rounding each term first (0.14286 + 0.09091 + 0.07692 +
  // 0.12346) would give 0.43415. The last case needs a count beyond a signed 32-bit integer.
  const Case cases[] = {
      {{{1, 3}}, "3.00000"},
      {{{3, 1}}, "0.33333"},
      {{{3, 2}}, "0.66667"},
      {{{2, 1}, {3, 2}, {4, 1}, {3, 1}}, "1.75000"},
      // Exactly halfway at the sixth decimal: away from zero.
      {{{200000, 1}}, "0.00001"},
      {{{400000, 1}}, "0.00000"},
      // 1/3 + 1/6 is 1/2 exactly, where doubles give 0.49999999999999994.
      {{{3, 1}, {6, 1}}, "0.50000"},
      {{{7, 1}, {11, 1}, {13, 1}, {1000003, 123456}}, "0.43414"},
      // Denominators whose common multiple passes 64 bits: the exact sum of
      // 1/p over the primes 53 to 101 is 0.1510716741..., of p/p is 11.
      {primes, "0.15107"},
      {whole_primes, "11.00000"},
      {{{1, 4000000000u}}, "4000000000.00000"},
  };
  for (const Case& c : cases) EXPECT_EQ(import::fractional_count(c.shares), c.text) << c.text;
}

}  // namespace
}  // namespace kestrin::test
