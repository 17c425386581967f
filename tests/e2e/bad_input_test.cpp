// Whole runs of the real program, through the plain console, on input
// folders with one damaged or hostile input each. Every case states how the
// run ends: with the error box and report it names (and exit status 1 after
// "Quit", which the box takes when standard input has ended), or as a sound
// run (exit status 0) where the input is merely odd. Never a signal, never a
// sanitizer report (the sanitizer build runs these too).
//
// Every input (geo.txt, ti.dbf, temp2.dbf, words.dbf, coocc.dbf) is
// compared before and after: byte for byte, except the tables the case
// names as rewritten by design, which must still be whole tables with the
// same fields and records, changed only in the named fields (and the date
// in the header, which every change stamps): NR of ti.dbf and temp2.dbf and
// VARNAME of words.dbf when links are generated or the network is written,
// the diagonal of coocc.dbf, the deletion marks of ti.dbf only when the run
// stops between setting and clearing them.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "support/dbf_fixture.h"
#include "support/small_inputs.h"
#include "support/test_support.h"

namespace kestrin::test {
namespace {

namespace fs = std::filesystem;

// ---- damaging bytes ----

void patch(const fs::path& file, std::size_t at, std::string_view bytes) {
  std::string s = read_file(file);
  s.replace(at, bytes.size(), bytes);
  write_file(file, s);
}

void put_u16(const fs::path& file, std::size_t at, unsigned v) {
  const char b[2] = {static_cast<char>(v & 0xFF), static_cast<char>((v >> 8) & 0xFF)};
  patch(file, at, std::string_view(b, 2));
}

void put_u32(const fs::path& file, std::size_t at, std::uint32_t v) {
  char b[4];
  for (int i = 0; i < 4; ++i) b[i] = static_cast<char>((v >> (8 * i)) & 0xFF);
  patch(file, at, std::string_view(b, 4));
}

void cut(const fs::path& file, std::size_t size) {
  fs::resize_file(file, size);
}

// Offsets in the header of a table and in the descriptor of field i (0-based).
constexpr std::size_t kCount = 4;
constexpr std::size_t kHeaderLength = 8;
constexpr std::size_t kRecordLength = 10;
std::size_t descriptor(int i) {
  return 32 + 32 * static_cast<std::size_t>(i);
}

// The small inputs' table sizes: ti.dbf 3 fields, 25-byte records;
// temp2.dbf and words.dbf 5 fields (headers of 193 bytes), 67- and 111-byte records.
constexpr std::size_t kTiHeader = 32 + 3 * 32 + 1;
constexpr std::size_t kFiveFieldHeader = 32 + 5 * 32 + 1;

// A link matrix of `records` records over `cols` (every value 1, diagonal 5).
void write_matrix(const fs::path& dir, const std::vector<Col>& cols, int records) {
  std::vector<Row> rows;
  for (int r = 0; r < records; ++r) {
    Row row;
    for (std::size_t c = 0; c < cols.size(); ++c) row.values.push_back(static_cast<int>(c) == r ? "5" : "1");
    rows.push_back(row);
  }
  write_dbf(dir / "coocc.dbf", cols, rows);
}

std::vector<Col> cells(int n) {
  std::vector<Col> cols;
  for (int j = 1; j <= n; ++j) cols.push_back({"V" + std::to_string(j), 'N', 6});
  return cols;
}

// Bytes of every value, from a fixed seed.
std::string binary_bytes(std::size_t n) {
  std::string s(n, '\0');
  std::uint32_t x = 12345;
  for (char& c : s) {
    x = x * 1103515245u + 12345u;
    c = static_cast<char>(x >> 23);
  }
  return s;
}

// ---- the cases ----

// A table the run may rewrite, and what in it.
struct Rewrite {
  std::string file;
  std::set<std::string> fields;  // fields whose values may change
  bool marks = false;            // deletion marks may be left
  bool diagonal = false;         // cell (r, r) of the link matrix may change
};

struct BadInput {
  const char* name;
  std::function<void(const fs::path&)> damage;  // applied to the small inputs
  const char* keys;
  const char* box;      // the error box (message, OS code, choices); nullptr for a sound run
  const char* routine;  // the operation the report names first ("Called from X(0)"), if any
  std::vector<Rewrite> rewrites;
  // For a sound run: the folder (small inputs changed by this, or not at
  // all) whose run must leave the same layer files; nullptr: not compared.
  std::function<void(const fs::path&)> same_layers_as = nullptr;
  // For a sound run: the start of the one warning of its summary; nullptr
  // for a summary without warnings.
  const char* warning = nullptr;
};

void PrintTo(const BadInput& c, std::ostream* os) { *os << c.name; }

const Rewrite kTiMarksCleared{"ti.dbf", {}, false, false};  // marks set and cleared: only the date changes
void nothing(const fs::path&) {}

const BadInput kCases[] = {
    {"header_cut_short",
     [](const fs::path& d) { cut(d / "ti.dbf", 20); },
     "\r\r\r",
     "Error DBFNTX/1012  Corruption detected: ti.dbf (file of 20 bytes, shorter\nthan a header)\n[Quit]\n",
     "DBUSEAREA",
     {}},
    {"records_cut_short",
     [](const fs::path& d) { cut(d / "temp2.dbf", kFiveFieldHeader + 67 * 5 + 30); },
     "\r\r\r",
     "Error DBFNTX/1012  Corruption detected: temp2.dbf (14 records of 67 bytes\nfrom byte 193 on, beyond "
     "the file's 558 bytes)\n[Quit]\n",
     "DBUSEAREA",
     {}},
    {"header_length_disagrees",
     [](const fs::path& d) { put_u16(d / "words.dbf", kHeaderLength, kFiveFieldHeader + 32); },
     "\r\r\r",
     "Error DBFNTX/1012  Corruption detected: words.dbf (6 records of 111 bytes\nfrom byte 225 on, beyond "
     "the file's 860 bytes)\n[Quit]\n",
     "DBUSEAREA",
     {}},
    {"record_length_disagrees",
     [](const fs::path& d) { put_u16(d / "ti.dbf", kRecordLength, 26); },
     "\r\r\r",
     "Error DBFNTX/1012  Corruption detected: ti.dbf (record length 26, the fields\ntake 25)\n[Quit]\n",
     "DBUSEAREA",
     {}},
    {"record_count_beyond_file",
     [](const fs::path& d) { put_u32(d / "temp2.dbf", kCount, 1000); },
     "\r\r\r",
     "Error DBFNTX/1012  Corruption detected: temp2.dbf (1000 records of 67 bytes\nfrom byte 193 on, beyond "
     "the file's 1132 bytes)\n[Quit]\n",
     "DBUSEAREA",
     {}},
    {"field_width_zero",
     [](const fs::path& d) {
       patch(d / "words.dbf", descriptor(3) + 16, std::string(1, '\0'));
       put_u16(d / "words.dbf", kRecordLength, 111 - 6);
     },
     "\r\r\r",
     "Error DBFNTX/1012  Corruption detected: words.dbf (field PATCOUNT of width\n0)\n[Quit]\n",
     "DBUSEAREA",
     {}},
    {"field_name_unterminated",
     [](const fs::path& d) { patch(d / "words.dbf", descriptor(0), "WORDXXXXXXX"); },
     "\r\r\r",
     "Error DBFNTX/1012  Corruption detected: words.dbf (name of field 1 longer\nthan 10 "
     "characters)\n[Quit]\n",
     "DBUSEAREA",
     {}},
    {"header_end_missing",
     [](const fs::path& d) { patch(d / "words.dbf", kFiveFieldHeader - 1, " "); },
     "\r\r\r",
     "Error DBFNTX/1012  Corruption detected: words.dbf (no end of the field list\nwithin the header length "
     "193)\n[Quit]\n",
     "DBUSEAREA",
     {}},
    // A FoxPro version byte over the same records: read as they are.
    {"version_of_another_writer",
     [](const fs::path& d) { patch(d / "words.dbf", 0, "\x30"); },
     "\r\r\r",
     nullptr,
     nullptr,
     {kTiMarksCleared},
     nothing},
    {"zero_byte_table",
     [](const fs::path& d) { cut(d / "temp2.dbf", 0); },
     "\r\r\r",
     "Error DBFNTX/1012  Corruption detected: temp2.dbf (file of 0 bytes, shorter\nthan a header)\n[Quit]\n",
     "DBUSEAREA",
     {}},
    {"link_matrix_cut_short",
     [](const fs::path& d) {
       write_link_matrix(d);
       cut(d / "coocc.dbf", 32 + 6 * 32 + 1 + 37 * 3);
     },
     "\r\r",
     "Error DBFNTX/1012  Corruption detected: coocc.dbf (6 records of 37 bytes\nfrom byte 225 on, beyond the "
     "file's 336 bytes)\n[Quit]\n",
     "DBUSEAREA",
     {}},
    {"directory_for_a_table",
     [](const fs::path& d) {
       fs::remove(d / "ti.dbf");
       fs::create_directory(d / "ti.dbf");
     },
     "\r\r\r",
     "Error DBFNTX/1001  Open error: ti.dbf\n(DOS Error 21)\n[Quit]  Retry  Default\n",
     "DBUSEAREA",
     {}},
    {"missing_field_tc",
     [](const fs::path& d) {
       write_dbf(d / "ti.dbf", {{"PATNR", 'C', 10}, {"NR", 'C', 8}, {"CITED", 'N', 6}},
                 {{{"P1", "n1", "9"}}, {{"P2", "n2", "7"}}});
     },
     "\r\r\r",
     "Error BASE/1003  Variable does not exist: TC\n[Quit]  Retry\n",
     "DBCREATEINDEX",
     {}},
    {"link_matrix_more_records_than_fields",
     [](const fs::path& d) { write_matrix(d, cells(6), 7); },
     "\r\r",
     "Error BASE/1003  Variable does not exist\n[Quit]  Retry\n",
     "FIELDPUT",
     {{"coocc.dbf", {}, false, true}}},
    {"link_matrix_character_field",
     [](const fs::path& d) {
       std::vector<Col> cols = cells(6);
       cols[5].type = 'C';
       write_matrix(d, cols, 5);
     },
     "\r\r",
     "Error BASE/1099  Argument error: STR\n[Quit]\n",
     "STR",
     {{"coocc.dbf", {}, false, true}}},
    {"link_matrix_character_field_on_the_diagonal",
     [](const fs::path& d) {
       std::vector<Col> cols = cells(6);
       cols[2].type = 'C';
       write_matrix(d, cols, 6);
     },
     "\r\r",
     "Error DBFNTX/1020  Data type error: coocc.dbf (field V3 is of type C, a\nnumber is stored)\n[Quit]\n",
     "FIELDPUT",
     {{"coocc.dbf", {}, false, true}}},
    {"too_many_locations_to_generate",
     [](const fs::path& d) {
       std::vector<Word> words;
       for (int i = 1; i <= 2047; ++i)
         words.push_back({"Town" + std::to_string(i) + ", XX", "1.00000", "1", "1"});
       write_words(d, words);
     },
     "\r\ry",
     "Error DBFNTX/1021  Create error: matrix (words.dbf holds 2047 locations, a\ntable at most 2046 "
     "fields)\n[Quit]\n",
     "__DBCREATE",
     {{"ti.dbf", {"NR"}}, {"temp2.dbf", {"NR"}}, {"words.dbf", {"VARNAME"}}}},
    {"no_locations_to_generate",
     [](const fs::path& d) { write_words(d, {}); },
     "\r\ry",
     "Error DBFNTX/1021  Create error: matrix (words.dbf holds no locations)\n[Quit]\n",
     "__DBCREATE",
     {{"ti.dbf", {"NR"}}, {"temp2.dbf", {"NR"}}}},
    // Tables the run reads but cannot: a field of a type it does not know,
    // a record of no bytes, a field of the other kind.
    {"field_of_an_unknown_type",
     [](const fs::path& d) {
       write_dbf(d / "ti.dbf", {{"PATNR", 'C', 10}, {"NR", 'C', 8}, {"TC", 'M', 10}},
                 {{{"P1", "n1", "         9"}}, {{"P2", "n2", "         7"}}});
     },
     "\r\r\r",
     "Error DBFNTX/1012  Corruption detected: ti.dbf (field TC of type M)\n[Quit]\n",
     "DBCREATEINDEX",
     {kTiMarksCleared}},
    {"record_length_zero",
     [](const fs::path& d) { put_u16(d / "ti.dbf", kRecordLength, 0); },
     "\r\r\r",
     "Error DBFNTX/1012  Corruption detected: ti.dbf (record length 0)\n[Quit]\n",
     "DBUSEAREA",
     {}},
    {"count_field_of_text",
     [](const fs::path& d) {
       write_dbf(d / "words.dbf",
                 {{"WORD", 'C', 80},
                  {"VARNAME", 'C', 8},
                  {"FWORDCOUNT", 'C', 10},
                  {"PATCOUNT", 'N', 6},
                  {"WORDCOUNT", 'N', 6}},
                 {{{"Paris, FR", "", "3.00000", "4", "5"}}});
     },
     "\r\r\r",
     "Error DBFNTX/1020  Data type error: words.dbf (field FWORDCOUNT is of type\nC, a number is "
     "needed)\n[Quit]\n",
     "FIELDGET",
     {}},
    {"patent_number_field_numeric",
     [](const fs::path& d) {
       write_dbf(d / "ti.dbf", {{"PATNR", 'C', 10}, {"NR", 'N', 8}, {"TC", 'N', 6}},
                 {{{"P1", "1", "9"}}, {{"P2", "2", "7"}}});
     },
     "\r\r\r",
     "Error DBFNTX/1020  Data type error: ti.dbf (field NR is of type N, nr.ntx is\nsought with a "
     "text)\n[Quit]\n",
     "DBSEEK",
     {{"ti.dbf", {}, true}}},
    {"variable_name_field_too_narrow",
     [](const fs::path& d) {
       write_dbf(d / "words.dbf",
                 {{"WORD", 'C', 80},
                  {"VARNAME", 'C', 1},
                  {"FWORDCOUNT", 'N', 10, 5},
                  {"PATCOUNT", 'N', 6},
                  {"WORDCOUNT", 'N', 6}},
                 {{{"Paris, FR", "", "3.00000", "4", "5"}}, {{"Lakeside, US", "", "2.00000", "3", "4"}}});
     },
     "\r\ry",
     "Error KESTRIN/1  Field VARNAME too narrow: words.dbf\n[Quit]\n",
     nullptr,
     {}},
    // Merely odd inputs: sound runs.
    {"numeric_field_with_garbage_text",
     [](const fs::path& d) { patch(d / "ti.dbf", kTiHeader + 25 * 3 + 1 + 18, "  4x!?"); },
     "\r\r\r",
     nullptr,
     nullptr,
     {kTiMarksCleared},
     [](const fs::path& d) { patch(d / "ti.dbf", kTiHeader + 25 * 3 + 1 + 18, "     4"); }},
    {"numeric_field_of_letters",
     [](const fs::path& d) { patch(d / "ti.dbf", kTiHeader + 25 * 0 + 1 + 18, "abcdef"); },
     "\r\r\r",
     nullptr,
     nullptr,
     {kTiMarksCleared},
     [](const fs::path& d) { patch(d / "ti.dbf", kTiHeader + 25 * 0 + 1 + 18, "     0"); }},
    {"fields_of_other_types_the_run_does_not_read",
     [](const fs::path& d) {
       write_dbf(d / "ti.dbf",
                 {{"PATNR", 'C', 10},
                  {"NR", 'C', 8},
                  {"TC", 'N', 6},
                  {"ABSTRACT", 'M', 10},
                  {"GRANTED", 'D', 8},
                  {"VALID", 'L', 1}},
                 {{{"P1", "n1", "9", "         1", "20260101", "T"}},
                  {{"P2", "n2", "7", "          ", "20251231", "F"}},
                  {{"P3", "n3", "7", "", "", "?"}},
                  {{"P4", "n4", "3", "", "", ""}},
                  {{"P5", "n5", "1", "", "", ""}},
                  {{"P6", "n6", "0", "", "", ""}},
                  {{"P1", "n7", "4", "", "", ""}}});
     },
     "\r\r\r",
     nullptr,
     nullptr,
     {kTiMarksCleared},
     nothing},
    {"memo_flag_in_the_version_byte",
     [](const fs::path& d) { patch(d / "ti.dbf", 0, "\x83"); },
     "\r\r\r",
     nullptr,
     nullptr,
     {kTiMarksCleared},
     nothing},
    {"geocoder_file_of_binary_bytes",
     [](const fs::path& d) { write_file(d / "geo.txt", binary_bytes(64 * 1024)); },
     "\r\r\r",
     nullptr,
     nullptr,
     {kTiMarksCleared},
     nullptr,
     "kestrin: warning: not one location of geo.txt is in words.dbf"},
    {"geocoder_line_of_ten_megabytes",
     [](const fs::path& d) {
       std::string geo = read_file(d / "geo.txt");
       const std::size_t second_line = geo.find('\n') + 1;
       geo.insert(second_line, std::string(10 * 1024 * 1024, 'x') + "\n");
       write_file(d / "geo.txt", geo);
     },
     "\r\r\r",
     nullptr,
     nullptr,
     {kTiMarksCleared},
     nothing},
    {"geocoder_file_missing",
     [](const fs::path& d) { fs::remove(d / "geo.txt"); },
     "\r\r\r",
     nullptr,
     nullptr,
     {kTiMarksCleared},
     nullptr,
     "kestrin: warning: there is no geo.txt in this folder"},
    {"directory_for_the_geocoder_file",
     [](const fs::path& d) {
       fs::remove(d / "geo.txt");
       fs::create_directory(d / "geo.txt");
     },
     "\r\r\r",
     nullptr,
     nullptr,
     {kTiMarksCleared},
     nullptr,
     "kestrin: warning: geo.txt is not a file that can be read"},
};

// ---- the checks ----

// The inputs as they are before the run: bytes of each file ("" for none),
// directories noted apart.
struct Inputs {
  std::map<std::string, std::optional<std::string>> files;
  std::set<std::string> directories;
};

const char* const kInputNames[] = {"geo.txt", "ti.dbf", "temp2.dbf", "words.dbf", "coocc.dbf"};

Inputs snapshot(const fs::path& dir) {
  Inputs in;
  for (const char* name : kInputNames) {
    const fs::path p = dir / name;
    if (fs::is_directory(p)) {
      in.directories.insert(name);
    } else if (fs::exists(p)) {
      in.files[name] = read_file(p);
    } else {
      in.files[name] = std::nullopt;
    }
  }
  return in;
}

// Whether `after` is `before` changed only as `rw` allows; "" or what else changed.
std::string rewrite_problem(const fs::path& before_file, const fs::path& after_file, const Rewrite& rw) {
  DbfContents before = read_dbf(before_file);
  DbfContents after;
  try {
    after = read_dbf(after_file);
  } catch (const std::exception& e) {
    return std::string("no longer a whole table: ") + e.what();
  }
  if (after.cols.size() != before.cols.size()) return "fields changed";
  for (std::size_t c = 0; c < before.cols.size(); ++c) {
    const Col &a = before.cols[c], &b = after.cols[c];
    if (a.name != b.name || a.type != b.type || a.width != b.width || a.decimals != b.decimals)
      return "field " + a.name + " changed";
  }
  if (after.rows.size() != before.rows.size()) return "record count changed";
  for (std::size_t r = 0; r < before.rows.size(); ++r) {
    if (!rw.marks && before.rows[r].deleted != after.rows[r].deleted)
      return "deletion mark of record " + std::to_string(r + 1) + " changed";
    for (std::size_t c = 0; c < before.cols.size(); ++c) {
      if (rw.fields.count(before.cols[c].name) || (rw.diagonal && r == c)) continue;
      if (before.rows[r].values[c] != after.rows[r].values[c])
        return before.cols[c].name + " of record " + std::to_string(r + 1) + " changed";
    }
  }
  return "";
}

const char* const kLayers[] = {"patents.txt", "ipatents.txt", "ztest.txt",
                               "iztest.txt",  "network.txt",  "coocc.txt"};

class BadInputRun : public ::testing::TestWithParam<BadInput> {};

TEST_P(BadInputRun, EndsAsStatedAndLeavesTheInputsWhole) {
  const BadInput& c = GetParam();
  TempDir dir;
  write_inputs(dir.path());
  c.damage(dir.path());
  const Inputs before = snapshot(dir.path());
  TempDir kept;  // the inputs as they were, for the table comparisons
  for (const auto& [name, bytes] : before.files)
    if (bytes) write_file(kept / name, *bytes);

  Result r = run_program({KESTRIN_BINARY}, dir.path(), c.keys);

  EXPECT_THAT(r.err, ::testing::Not(::testing::HasSubstr("Sanitizer")));
  EXPECT_THAT(r.err, ::testing::Not(::testing::HasSubstr("runtime error")));
  if (c.box) {
    const std::string box = c.box;
    EXPECT_EQ(r.status, 1) << r.err;
    ASSERT_THAT(r.err, ::testing::StartsWith(box));
    // The report after the box: CR LF, the message (with the OS code), the routines.
    const std::string report = r.err.substr(box.size());
    EXPECT_THAT(report, ::testing::StartsWith("\r\n" + box.substr(0, box.find('\n'))));
    if (c.routine) {
      EXPECT_THAT(report, ::testing::HasSubstr("\r\nCalled from " + std::string(c.routine) + "(0)  "));
    }
    EXPECT_THAT(report, ::testing::ContainsRegex("\r\nCalled from KESTRIN\\([0-9]+\\)  $"));
  } else {
    // No box: the summary alone, with the case's warning or none.
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_THAT(r.err, ::testing::StartsWith("kestrin read:\n"));
    const std::size_t warned = r.err.find("kestrin: warning: ");
    if (c.warning) {
      ASSERT_NE(warned, std::string::npos) << r.err;
      EXPECT_THAT(r.err.substr(warned), ::testing::StartsWith(c.warning));
      EXPECT_EQ(r.err.find('\n', warned), r.err.size() - 1) << "one warning only:\n" << r.err;
    } else {
      EXPECT_EQ(warned, std::string::npos) << r.err;
    }
  }

  const Inputs after = snapshot(dir.path());
  EXPECT_EQ(after.directories, before.directories);
  for (const auto& [name, bytes] : before.files) {
    const Rewrite* rw = nullptr;
    for (const Rewrite& w : c.rewrites)
      if (w.file == name) rw = &w;
    const std::optional<std::string>& now = after.files.at(name);
    if (!bytes) {
      EXPECT_FALSE(now.has_value()) << name << " appeared";
    } else if (!rw) {
      EXPECT_TRUE(now.has_value() && *now == *bytes) << name << " changed";
    } else {
      EXPECT_EQ(rewrite_problem(kept / name, dir / name, *rw), "") << name;
    }
  }

  if (c.same_layers_as) {
    TempDir reference;
    write_inputs(reference.path());
    c.same_layers_as(reference.path());
    Result plain = run_program({KESTRIN_BINARY}, reference.path(), c.keys);
    ASSERT_EQ(plain.status, 0) << plain.err;
    for (const char* layer : kLayers) {
      ASSERT_EQ(fs::exists(dir / layer), fs::exists(reference / layer)) << layer;
      if (fs::exists(reference / layer)) {
        EXPECT_EQ(read_file(dir / layer), read_file(reference / layer)) << layer;
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, BadInputRun, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Location names wider than the 256 characters a key keeps, in WORD of
// words.dbf and CITY of temp2.dbf, two of them equal in their first 256:
// they are one key, so the links of either go to the field of the first
// of them in record order (V1), none to the second's (V2), when the links
// are generated; the run is sound.
TEST(WideNames, NamesEqualInTheirFirst256CharactersAreOneKey) {
  TempDir dir;
  const std::string head(256, 'X');
  write_dbf(dir / "ti.dbf", {{"PATNR", 'C', 10}, {"NR", 'C', 8}, {"TC", 'N', 6}},
            {{{"P1", "", "9"}}, {{"P2", "", "7"}}, {{"P3", "", "3"}}});
  write_dbf(dir / "temp2.dbf",
            {{"PATNR", 'C', 10}, {"NR", 'C', 8}, {"CITY", 'C', 300}, {"STATE", 'C', 4}, {"COUNTRY", 'C', 4}},
            {{{"P1", "", head + "b", "", "FR"}},
             {{"P2", "", head + "a", "", "FR"}},
             {{"P3", "", head + "a", "", "FR"}},
             {{"P3", "", "Paris", "", "FR"}}});
  write_dbf(dir / "words.dbf",
            {{"WORD", 'C', 300}, {"VARNAME", 'C', 8}, {"FWORDCOUNT", 'N', 10, 5}, {"PATCOUNT", 'N', 6}, {"WORDCOUNT", 'N', 6}},
            {{{head + "b, FR", "", "1.00000", "1", "1"}},
             {{head + "a, FR", "", "2.00000", "2", "2"}},
             {{"Paris, FR", "", "1.00000", "1", "1"}}});
  write_file(dir / "geo.txt", "latitude,longitude,name\n48.85,2.35,\"Paris, FR\"\n45.0,1.0,\"" + head +
                                  "b, FR\"\n46.0,2.0,\"" + head + "a, FR\"\n");
  Result r = run_program({KESTRIN_BINARY, "--quiet"}, dir.path(), "\r\ry");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  const DbfContents matrix = read_dbf(dir / "matrix.dbf");
  ASSERT_EQ(matrix.cols.size(), 3u);
  std::vector<std::string> rows;
  for (const Row& row : matrix.rows) {
    std::string cells;
    for (const std::string& v : row.values) cells += v.substr(v.find_first_not_of(' ')) + " ";
    rows.push_back(cells);
  }
  EXPECT_EQ(rows, (std::vector<std::string>{"1 0 0 ", "1 0 0 ", "1 0 1 "}));
  EXPECT_EQ(read_file(dir / "coocc.txt"), "0,0,1\r\n0,0,0\r\n1,0,0\r\n");
}

}  // namespace
}  // namespace kestrin::test
