#include "tables/dbf_file.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <cstdio>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "support/dbf_fixture.h"
#include "support/test_support.h"

namespace kestrin {
namespace {

using test::read_file;
using test::TempDir;
using test::visible;
using test::write_file;

// --- bytes by hand ------------------------------------------------------

void set16(std::string& b, std::size_t at, unsigned v) {
  b[at] = static_cast<char>(v & 0xFF);
  b[at + 1] = static_cast<char>(v >> 8);
}

void set32(std::string& b, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

std::uint32_t get32(const std::string& b, std::size_t at) {
  std::uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(b[at + i]);
  return v;
}

// Today as a header stores it.
std::string today_bytes() {
  std::time_t now = std::time(nullptr);
  std::tm t{};
  localtime_r(&now, &t);
  return {static_cast<char>(t.tm_year), static_cast<char>(t.tm_mon + 1), static_cast<char>(t.tm_mday)};
}

// One raw descriptor: name bytes as stored (up to 11), type, bytes 16 and 17.
struct RawField {
  std::string name;
  char type;
  unsigned char b16;
  unsigned char b17;
};

// A table as another writer might leave it: version, date 1999-01-01, the
// given descriptors, `pad` extra header bytes after the 0x0D, the records and
// then `tail` (for example "\x1A", nothing, or junk).
std::string raw_table(unsigned char version, const std::vector<RawField>& fields,
                      const std::vector<std::string>& records, int pad, const std::string& tail) {
  std::size_t header = 32 + 32 * fields.size() + 1 + pad;
  std::string b(header, '\0');
  b[0] = static_cast<char>(version);
  b[1] = 99;
  b[2] = 1;
  b[3] = 1;
  set32(b, 4, static_cast<std::uint32_t>(records.size()));
  set16(b, 8, static_cast<unsigned>(header));
  unsigned length = 1;
  for (std::size_t i = 0; i < fields.size(); ++i) {
    const RawField& f = fields[i];
    std::size_t d = 32 + 32 * i;
    b.replace(d, f.name.size(), f.name);
    b[d + 11] = f.type;
    b[d + 16] = static_cast<char>(f.b16);
    b[d + 17] = static_cast<char>(f.b17);
    length += f.type == 'C' ? f.b16 + 256u * f.b17 : f.b16;
  }
  set16(b, 10, length);
  b[32 + 32 * fields.size()] = 0x0D;
  for (const auto& r : records) b += r;
  return b + tail;
}

// `data` written over `bytes` at `at`, growing it when needed.
std::string overlay(std::string bytes, std::size_t at, const std::string& data) {
  if (bytes.size() < at + data.size()) bytes.resize(at + data.size(), '\0');
  bytes.replace(at, data.size(), data);
  return bytes;
}

DbfFile::Opened open_ok(const std::filesystem::path& p) {
  DbfFile::Opened o = DbfFile::open(p);
  EXPECT_EQ(o.status, OpenStatus::Ok) << p;
  return o;
}

std::string record_of(DbfFile& f, std::uint32_t recno) {
  std::string r;
  f.read_record(recno, r);
  return r;
}

// --- create and the bytes of changes ------------------------------------

// NAME C(10), WIDE C(300), NUM N(8,2): header 32 + 3 * 32 + 1 = 129, record 319.
const std::vector<FieldDef> kThreeFields = {{"NAME", 'C', 10, 0}, {"WIDE", 'C', 300, 0}, {"NUM", 'N', 8, 2}};

std::string three_field_header(std::uint32_t count) {
  std::string h(129, '\0');
  h[0] = 3;
  h.replace(1, 3, today_bytes());
  set32(h, 4, count);
  h[8] = static_cast<char>(129);
  h[10] = static_cast<char>(319 & 0xFF);
  h[11] = static_cast<char>(319 >> 8);
  h.replace(32, 4, "NAME");
  h[32 + 11] = 'C';
  h[32 + 16] = 10;
  h.replace(64, 4, "WIDE");
  h[64 + 11] = 'C';
  h[64 + 16] = 44;  // 300 = 44 + 256 * 1
  h[64 + 17] = 1;
  h.replace(96, 3, "NUM");
  h[96 + 11] = 'N';
  h[96 + 16] = 8;
  h[96 + 17] = 2;
  h[128] = 0x0D;
  return h;
}

std::string three_field_record(char flag, const std::string& name, const std::string& wide,
                               const std::string& num) {
  std::string r(1, flag);
  r += name + std::string(10 - name.size(), ' ');
  r += wide + std::string(300 - wide.size(), ' ');
  r += std::string(8 - num.size(), ' ') + num;
  return r;
}

TEST(DbfFileCreate, WritesHeaderDescriptorsAndEndMark) {
  TempDir dir;
  DbfFile::Opened o = DbfFile::create(dir / "t.dbf", kThreeFields);
  ASSERT_EQ(o.status, OpenStatus::Ok);
  EXPECT_EQ(visible(read_file(dir / "t.dbf")), visible(three_field_header(0) + "\x1A"));
  DbfFile& f = *o.file;
  EXPECT_EQ(f.record_count(), 0u);
  EXPECT_EQ(f.record_length(), 319);
  EXPECT_EQ(f.header_length(), 129);
  ASSERT_EQ(f.fields().size(), 3u);
  EXPECT_EQ(f.fields()[1].def.width, 300);
  EXPECT_EQ(f.fields()[1].offset, 11);
  EXPECT_EQ(f.fields()[2].offset, 311);
  EXPECT_EQ(f.fields()[2].def.decimals, 2);
  EXPECT_EQ(f.field_index("num"), 2);
  EXPECT_EQ(f.field_index("Wide"), 1);
  EXPECT_EQ(f.field_index("NUMX"), -1);
  EXPECT_EQ(f.field_index("NU"), -1);
}

TEST(DbfFileCreate, OverwritesAnExistingFile) {
  TempDir dir;
  write_file(dir / "t.dbf", std::string(5000, 'x'));
  DbfFile::Opened o = DbfFile::create(dir / "t.dbf", kThreeFields);
  ASSERT_EQ(o.status, OpenStatus::Ok);
  EXPECT_EQ(visible(read_file(dir / "t.dbf")), visible(three_field_header(0) + "\x1A"));
}

TEST(DbfFileCreate, RejectsDefinitionsTheLayoutCannotHold) {
  std::vector<FieldDef> most(DbfFile::kMaxFields, FieldDef{"F", 'N', 1, 0});
  std::vector<FieldDef> too_many(DbfFile::kMaxFields + 1, FieldDef{"F", 'N', 1, 0});
  struct Case {
    const char* what;
    std::vector<FieldDef> fields;
    bool ok;
  };
  const std::vector<Case> cases = {
      {"2046 fields", most, true},
      {"2047 fields", too_many, false},
      {"no fields", {}, false},
      {"record of 65535", {{"A", 'C', 65534, 0}}, true},
      {"record of 65536", {{"A", 'C', 65535, 0}}, false},
      {"record of 65536 in two fields", {{"A", 'C', 65000, 0}, {"B", 'C', 535, 0}}, false},
      {"width 0", {{"A", 'C', 0, 0}}, false},
      {"negative width", {{"A", 'N', -3, 0}}, false},
      {"N wider than 255", {{"A", 'N', 256, 0}}, false},
      {"N of 255", {{"A", 'N', 255, 10}}, true},
      {"decimals 256", {{"A", 'N', 10, 256}}, false},
      {"negative decimals", {{"A", 'N', 10, -1}}, false},
      {"decimals on C", {{"A", 'C', 10, 2}}, false},
      {"name of 10", {{"ABCDEFGHIJ", 'C', 1, 0}}, true},
      {"name of 11", {{"ABCDEFGHIJK", 'C', 1, 0}}, false},
      {"empty name", {{"", 'C', 1, 0}}, false},
      {"name with NUL", {{std::string("A\0B", 3), 'C', 1, 0}}, false},
  };
  for (const auto& c : cases) {
    TempDir dir;
    write_file(dir / "t.dbf", "old");
    DbfFile::Opened o = DbfFile::create(dir / "t.dbf", c.fields);
    if (c.ok) {
      EXPECT_EQ(o.status, OpenStatus::Ok) << c.what;
      o.file.reset();
      DbfFile::Opened back = DbfFile::open(dir / "t.dbf");
      ASSERT_EQ(back.status, OpenStatus::Ok) << c.what;
      EXPECT_EQ(back.file->fields().size(), c.fields.size()) << c.what;
    } else {
      EXPECT_EQ(o.status, OpenStatus::Failed) << c.what;
      EXPECT_EQ(o.os_code, EINVAL) << c.what;
      EXPECT_EQ(read_file(dir / "t.dbf"), "old") << c.what;
    }
  }
}

TEST(DbfFileCreate, FailsWithTheErrnoWhereNoFileCanBe) {
  TempDir dir;
  DbfFile::Opened o = DbfFile::create(dir / "nowhere" / "t.dbf", kThreeFields);
  EXPECT_EQ(o.status, OpenStatus::Failed);
  EXPECT_EQ(o.os_code, ENOENT);
  std::filesystem::create_directory(dir / "d.dbf");
  o = DbfFile::create(dir / "d.dbf", kThreeFields);
  EXPECT_EQ(o.status, OpenStatus::Failed);
  EXPECT_EQ(o.os_code, EISDIR);
}

// Each change is on disk the moment the call returns, read here while the
// table is still open.
TEST(DbfFileDurability, EveryChangeIsInTheFileAtOnce) {
  TempDir dir;
  const auto path = dir / "t.dbf";
  DbfFile::Opened o = DbfFile::create(path, kThreeFields);
  ASSERT_EQ(o.status, OpenStatus::Ok);
  DbfFile& f = *o.file;

  const std::string r1 = three_field_record(' ', "alpha", "", "");
  const std::string r2 = three_field_record(' ', "beta", std::string(300, 'w'), "-1.25");
  ASSERT_EQ(f.append(r1), 0);
  EXPECT_EQ(f.record_count(), 1u);
  EXPECT_EQ(visible(read_file(path)), visible(three_field_header(1) + r1 + "\x1A"));
  ASSERT_EQ(f.append(r2), 0);
  EXPECT_EQ(f.record_count(), 2u);
  EXPECT_EQ(visible(read_file(path)), visible(three_field_header(2) + r1 + r2 + "\x1A"));

  ASSERT_EQ(f.write_field(1, 2, "  123.50"), 0);
  ASSERT_EQ(f.write_flag(2, '*'), 0);
  const std::string r1b = three_field_record(' ', "alpha", "", "123.50");
  const std::string r2b = three_field_record('*', "beta", std::string(300, 'w'), "-1.25");
  EXPECT_EQ(visible(read_file(path)), visible(three_field_header(2) + r1b + r2b + "\x1A"));
  EXPECT_EQ(record_of(f, 1), r1b);
  EXPECT_EQ(record_of(f, 2), r2b);

  ASSERT_EQ(f.write_flag(2, ' '), 0);
  EXPECT_EQ(record_of(f, 2)[0], ' ');
  EXPECT_EQ(read_file(path)[129 + 319], ' ');
}

TEST(DbfFileDurability, OpeningWritesNothingAndTheFirstChangeStampsToday) {
  TempDir dir;
  const auto path = dir / "t.dbf";
  const std::string original = raw_table(3, {{"A", 'C', 3, 0}}, {" abc", " def"}, 0, "\x1A");
  write_file(path, original);
  DbfFile::Opened o = open_ok(path);
  EXPECT_EQ(record_of(*o.file, 2), " def");
  EXPECT_EQ(read_file(path), original);  // open and read: not a byte changed

  ASSERT_EQ(o.file->write_field(1, 0, "xyz"), 0);
  std::string expected = overlay(original, 1, today_bytes());
  expected = overlay(expected, 66, "xyz");  // record 1 starts at 65, its flag first
  EXPECT_EQ(visible(read_file(path)), visible(expected));
}

TEST(DbfFileDurability, ArgumentsOutOfRangeWriteNothing) {
  TempDir dir;
  const auto path = dir / "t.dbf";
  const std::string original =
      raw_table(3, {{"A", 'C', 3, 0}, {"N", 'N', 2, 0}}, {" abc 1", " def 2"}, 0, "\x1A");
  write_file(path, original);
  DbfFile::Opened o = open_ok(path);
  DbfFile& f = *o.file;
  const std::vector<std::pair<const char*, std::function<int()>>> cases = {
      {"record 0", [&] { return f.write_field(0, 0, "xyz"); }},
      {"record beyond the count", [&] { return f.write_field(3, 0, "xyz"); }},
      {"field -1", [&] { return f.write_field(1, -1, "xyz"); }},
      {"field beyond the last", [&] { return f.write_field(1, 2, "xy"); }},
      {"text shorter than the width", [&] { return f.write_field(1, 0, "xy"); }},
      {"text longer than the width", [&] { return f.write_field(1, 1, "123"); }},
      {"flag of record 0", [&] { return f.write_flag(0, '*'); }},
      {"flag beyond the count", [&] { return f.write_flag(3, '*'); }},
      {"flag other than blank or star", [&] { return f.write_flag(1, 'x'); }},
      {"short record", [&] { return f.append(" abc "); }},
      {"long record", [&] { return f.append(" abc 12"); }},
  };
  for (const auto& [what, call] : cases) {
    EXPECT_EQ(call(), EINVAL) << what;
    EXPECT_EQ(read_file(path), original) << what;
  }
  EXPECT_EQ(f.record_count(), 2u);
  EXPECT_EQ(record_of(f, 0), "      ");
  EXPECT_EQ(record_of(f, 3), "      ");
}

// A file size limit makes the record write fail: the call returns EFBIG and
// the header still counts the old records.
TEST(DbfFileDurability, AFailedAppendLeavesTheCountAlone) {
  TempDir dir;
  const auto path = dir / "t.dbf";
  const std::string original = raw_table(3, {{"A", 'C', 100, 0}}, {" " + std::string(100, 'a')}, 0, "\x1A");
  write_file(path, original);
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    signal(SIGXFSZ, SIG_IGN);
    DbfFile::Opened o = DbfFile::open(path);
    if (o.status != OpenStatus::Ok) _exit(10);
    rlimit limit{static_cast<rlim_t>(original.size() + 20), static_cast<rlim_t>(original.size() + 20)};
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(11);
    int rc = o.file->append(" " + std::string(100, 'b'));
    if (rc != EFBIG) _exit(12);
    if (o.file->record_count() != 1) _exit(13);
    _exit(0);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  const std::string after = read_file(path);
  EXPECT_EQ(get32(after, 4), 1u);
  DbfFile::Opened o = open_ok(path);
  EXPECT_EQ(o.file->record_count(), 1u);
  EXPECT_EQ(record_of(*o.file, 1), " " + std::string(100, 'a'));
}

// --- tables written elsewhere -------------------------------------------

struct ForeignCase {
  const char* what;
  std::string bytes;
  std::vector<FieldLayout> fields;
  std::vector<std::string> records;
};

TEST(DbfFileOpen, ReadsTablesOfOtherWriters) {
  const std::vector<RawField> two = {{"NAME", 'C', 4, 0}, {"N", 'N', 5, 2}};
  const std::vector<FieldLayout> two_layout = {{{"NAME", 'C', 4, 0}, 1}, {{"N", 'N', 5, 2}, 5}};
  const std::vector<std::string> rows = {std::string(" ") + "ab  " + " 1.50",
                                         std::string("*") + "cd  " + "-2.00"};
  const std::string dlfm = std::string(" ") + "20260131" + "T" + " 12.50" + "         7";
  const std::vector<ForeignCase> cases = {
      {"plain", raw_table(3, two, rows, 0, "\x1A"), two_layout, rows},
      {"with memo", raw_table(0x83, two, rows, 0, "\x1A"), two_layout, rows},
      {"header one byte longer", raw_table(3, two, rows, 1, "\x1A"), two_layout, rows},
      {"no end mark", raw_table(3, two, rows, 0, ""), two_layout, rows},
      {"bytes after the records", raw_table(3, two, rows, 0, "\x1A junk after"), two_layout, rows},
      {"empty, no end mark", raw_table(3, two, {}, 0, ""), two_layout, {}},
      {"empty, end mark", raw_table(3, two, {}, 0, "\x1A"), two_layout, {}},
      {"lower-case names, bytes after the NUL",
       raw_table(3, {{std::string("name\0xy", 7), 'C', 4, 0}, {"n", 'N', 5, 2}}, rows, 0, "\x1A"), two_layout,
       rows},
      {"wide C field",
       raw_table(3, {{"W", 'C', 0x2C, 0x01}, {"N", 'N', 3, 0}}, {" " + std::string(300, 'x') + " 42"}, 0,
                 "\x1A"),
       {{{"W", 'C', 300, 0}, 1}, {{"N", 'N', 3, 0}, 301}},
       {" " + std::string(300, 'x') + " 42"}},
      {"D, L, F and M fields",
       raw_table(3, {{"D", 'D', 8, 0}, {"L", 'L', 1, 0}, {"F", 'F', 6, 2}, {"M", 'M', 10, 0}}, {dlfm}, 0,
                 "\x1A"),
       {{{"D", 'D', 8, 0}, 1}, {{"L", 'L', 1, 0}, 9}, {{"F", 'F', 6, 2}, 10}, {{"M", 'M', 10, 0}, 16}},
       {dlfm}},
  };
  for (const auto& c : cases) {
    TempDir dir;
    const auto path = dir / "t.dbf";
    write_file(path, c.bytes);
    DbfFile::Opened o = DbfFile::open(path);
    ASSERT_EQ(o.status, OpenStatus::Ok) << c.what;
    DbfFile& f = *o.file;
    ASSERT_EQ(f.fields().size(), c.fields.size()) << c.what;
    for (std::size_t i = 0; i < c.fields.size(); ++i) {
      EXPECT_EQ(f.fields()[i].def.name, c.fields[i].def.name) << c.what;
      EXPECT_EQ(f.fields()[i].def.type, c.fields[i].def.type) << c.what;
      EXPECT_EQ(f.fields()[i].def.width, c.fields[i].def.width) << c.what;
      EXPECT_EQ(f.fields()[i].def.decimals, c.fields[i].def.decimals) << c.what;
      EXPECT_EQ(f.fields()[i].offset, c.fields[i].offset) << c.what;
    }
    ASSERT_EQ(f.record_count(), c.records.size()) << c.what;
    for (std::size_t r = 0; r < c.records.size(); ++r)
      EXPECT_EQ(record_of(f, static_cast<std::uint32_t>(r + 1)), c.records[r]) << c.what;
    EXPECT_EQ(read_file(path), c.bytes) << c.what;

    // An append goes right after the counted records, whatever followed them.
    const std::string extra(static_cast<std::size_t>(f.record_length()), '+');
    ASSERT_EQ(f.append(extra), 0) << c.what;
    const std::size_t at = f.header_length() + c.records.size() * f.record_length();
    std::string expected = overlay(c.bytes, at, extra + "\x1A");
    expected = overlay(expected, 1, today_bytes());
    set32(expected, 4, static_cast<std::uint32_t>(c.records.size() + 1));
    EXPECT_EQ(visible(read_file(path)), visible(expected)) << c.what;
    EXPECT_EQ(record_of(f, f.record_count()), extra) << c.what;
  }
}

// A good table to damage: NAME C(5), N N(3), two records; header 97, record 9.
std::string good_table() {
  return raw_table(3, {{"NAME", 'C', 5, 0}, {"N", 'N', 3, 0}}, {" abcde  1", " fghij 22"}, 0, "\x1A");
}

TEST(DbfFileOpen, DamagedFilesAreCorruptAndLeftAlone) {
  struct Case {
    const char* what;
    std::function<void(std::string&)> damage;
    const char* problem = "";  // what the open says
  };
  const std::vector<Case> cases = {
      {"empty file", [](std::string& b) { b.clear(); }, "file of 0 bytes, shorter than a header"},
      {"cut in the first 32 bytes", [](std::string& b) { b.resize(20); },
       "file of 20 bytes, shorter than a header"},
      {"cut in the descriptors", [](std::string& b) { b.resize(60); },
       "header length 97 beyond the file's 60 bytes"},
      {"cut before the 0x0D", [](std::string& b) { b.resize(96); },
       "header length 97 beyond the file's 96 bytes"},
      {"header length one field short", [](std::string& b) { set16(b, 8, 65); },
       "no end of the field list within the header length 65"},
      {"header length one field long", [](std::string& b) { set16(b, 8, 129); },
       "header length 129 beyond the file's 116 bytes"},
      {"header length two bytes long", [](std::string& b) { set16(b, 8, 99); },
       "2 records of 9 bytes from byte 99 on, beyond the file's 116 bytes"},
      {"header length below 33", [](std::string& b) { set16(b, 8, 32); }, "header length 32"},
      {"no 0x0D after the descriptors", [](std::string& b) { b[96] = ' '; },
       "no end of the field list within the header length 97"},
      {"record length one short", [](std::string& b) { set16(b, 10, 8); },
       "record length 8, the fields take 9"},
      {"record length one long", [](std::string& b) { set16(b, 10, 10); },
       "record length 10, the fields take 9"},
      {"count beyond the file", [](std::string& b) { set32(b, 4, 3); },
       "3 records of 9 bytes from byte 97 on, beyond the file's 116 bytes"},
      {"count far beyond the file", [](std::string& b) { set32(b, 4, 0xFFFFFFFF); },
       "4294967295 records of 9 bytes from byte 97 on, beyond the file's 116 bytes"},
      {"width 0",
       [](std::string& b) {
         b[64 + 16] = 0;
         set16(b, 10, 6);  // so that only the width is wrong
       },
       "field N of width 0"},
      {"name without terminator", [](std::string& b) { b.replace(32, 11, "ABCDEFGHIJK"); },
       "name of field 1 longer than 10 characters"},
      {"empty name", [](std::string& b) { b[64] = '\0'; }, "field 2 without a name"},
      {"record length 0", [](std::string& b) { set16(b, 10, 0); }, "record length 0"},
  };
  for (const auto& c : cases) {
    TempDir dir;
    const auto path = dir / "t.dbf";
    std::string bytes = good_table();
    c.damage(bytes);
    write_file(path, bytes);
    DbfFile::Opened o = DbfFile::open(path);
    EXPECT_EQ(o.status, OpenStatus::Corrupt) << c.what;
    EXPECT_EQ(o.problem, c.problem) << c.what;
    EXPECT_EQ(o.file, nullptr) << c.what;
    EXPECT_EQ(read_file(path), bytes) << c.what;
  }
  // The undamaged table opens, so each case fails for its own damage.
  TempDir dir;
  write_file(dir / "t.dbf", good_table());
  EXPECT_EQ(DbfFile::open(dir / "t.dbf").status, OpenStatus::Ok);
}

TEST(DbfFileOpen, MissingDirectoryAndSpecialFiles) {
  TempDir dir;
  DbfFile::Opened o = DbfFile::open(dir / "none.dbf");
  EXPECT_EQ(o.status, OpenStatus::Missing);
  EXPECT_EQ(o.os_code, ENOENT);

  std::filesystem::create_directory(dir / "d.dbf");
  o = DbfFile::open(dir / "d.dbf");
  EXPECT_EQ(o.status, OpenStatus::Failed);
  EXPECT_EQ(o.os_code, EISDIR);

  ASSERT_EQ(mkfifo((dir / "p.dbf").c_str(), 0600), 0);
  o = DbfFile::open(dir / "p.dbf");
  EXPECT_EQ(o.status, OpenStatus::Corrupt);

  write_file(dir / "ro.dbf", good_table());
  chmod((dir / "ro.dbf").c_str(), 0400);
  if (geteuid() != 0) {
    o = DbfFile::open(dir / "ro.dbf");
    EXPECT_EQ(o.status, OpenStatus::Failed);
    EXPECT_EQ(o.os_code, EACCES);
  }
}

// --- the exclusive lock -------------------------------------------------

TEST(DbfFileLock, ATableHeldByAnotherProcessIsLockedAndUntouched) {
  TempDir dir;
  const auto path = dir / "t.dbf";
  write_file(path, good_table());
  int ready[2], done[2];
  ASSERT_EQ(pipe(ready), 0);
  ASSERT_EQ(pipe(done), 0);
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    DbfFile::Opened held = DbfFile::open(path);
    char c = held.status == OpenStatus::Ok ? 'y' : 'n';
    if (write(ready[1], &c, 1) != 1) _exit(2);
    if (read(done[0], &c, 1) != 1) _exit(3);
    _exit(0);
  }
  char c = 0;
  ASSERT_EQ(read(ready[0], &c, 1), 1);
  ASSERT_EQ(c, 'y');

  DbfFile::Opened o = DbfFile::open(path);
  EXPECT_EQ(o.status, OpenStatus::Locked);
  EXPECT_EQ(o.os_code, EWOULDBLOCK);
  EXPECT_EQ(o.file, nullptr);
  o = DbfFile::create(path, kThreeFields);
  EXPECT_EQ(o.status, OpenStatus::Locked);
  EXPECT_EQ(read_file(path), good_table());

  ASSERT_EQ(write(done[1], "x", 1), 1);
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  for (int fd : {ready[0], ready[1], done[0], done[1]}) close(fd);

  o = DbfFile::open(path);
  ASSERT_EQ(o.status, OpenStatus::Ok);
  // The lock holds within one process too, and ends with the object.
  EXPECT_EQ(DbfFile::open(path).status, OpenStatus::Locked);
  o.file.reset();
  EXPECT_EQ(DbfFile::open(path).status, OpenStatus::Ok);
}

// Opened for reading (a program that reads a finished run): the records
// read as they are, every change fails with EBADF and nothing reaches the
// file; the lock is shared among readers and kept from a writer.
TEST(DbfFileLock, ReadOnlyTablesAreSharedAndNeverWritten) {
  TempDir dir;
  const auto path = dir / "t.dbf";
  write_file(path, good_table());
  ASSERT_EQ(chmod(path.c_str(), 0444), 0);
  DbfFile::Opened a = DbfFile::open(path, Access::ReadOnly);
  ASSERT_EQ(a.status, OpenStatus::Ok);
  DbfFile::Opened b = DbfFile::open(path, Access::ReadOnly);
  ASSERT_EQ(b.status, OpenStatus::Ok);
  EXPECT_EQ(a.file->record_count(), 2u);
  EXPECT_EQ(record_of(*a.file, 2), " fghij 22");
  std::string buf;
  EXPECT_EQ(b.file->record_view(1, buf), " abcde  1");

  EXPECT_EQ(a.file->write_field(1, 0, "xxxxx"), EBADF);
  EXPECT_EQ(a.file->write_flag(1, '*'), EBADF);
  EXPECT_EQ(a.file->write_span(1, 1, "zz"), EBADF);
  EXPECT_EQ(a.file->append(" klmno 33"), EBADF);
  EXPECT_EQ(a.file->append_many(" klmno 33 pqrst 44"), EBADF);
  EXPECT_EQ(a.file->pack(), EBADF);
  EXPECT_EQ(a.file->flush(), 0);
  EXPECT_EQ(record_of(*a.file, 1), " abcde  1");
  EXPECT_EQ(record_of(*a.file, 2), " fghij 22");
  EXPECT_EQ(a.file->record_count(), 2u);

  // A writer waits for the readers; a reader for the writer.
  ASSERT_EQ(chmod(path.c_str(), 0644), 0);
  EXPECT_EQ(DbfFile::open(path).status, OpenStatus::Locked);
  EXPECT_EQ(DbfFile::create(path, kThreeFields).status, OpenStatus::Locked);
  a.file.reset();
  b.file.reset();
  EXPECT_EQ(read_file(path), good_table());
  DbfFile::Opened writer = DbfFile::open(path);
  ASSERT_EQ(writer.status, OpenStatus::Ok);
  EXPECT_EQ(DbfFile::open(path, Access::ReadOnly).status, OpenStatus::Locked);
}

// --- reads through the cache, pack --------------------------------------

std::string numbered(int i) {
  std::string t = std::to_string(i);
  return std::string(5 - t.size(), '0') + t;
}

// One field C(5) holding the record number as text "00001", "00002", ...
// Header 65 bytes, records 6.
std::string numbered_table(int n) {
  std::vector<std::string> recs;
  for (int i = 1; i <= n; ++i) recs.push_back(" " + numbered(i));
  return raw_table(3, {{"A", 'C', 5, 0}}, recs, 0, "\x1A");
}

TEST(DbfFileRead, WalksAndJumpsSeeEveryWrite) {
  TempDir dir;
  const auto path = dir / "t.dbf";
  write_file(path, numbered_table(40000));
  DbfFile::Opened o = open_ok(path);
  DbfFile& f = *o.file;
  std::vector<std::string> model(40001);
  for (int i = 1; i <= 40000; ++i) model[i] = " " + numbered(i);

  auto check = [&](std::uint32_t r) { ASSERT_EQ(record_of(f, r), model[r]) << "record " << r; };
  for (std::uint32_t r = 1; r <= 10; ++r) check(r);
  // Writes into records the walk has already read ahead.
  ASSERT_EQ(f.write_field(500, 0, "VWXYZ"), 0);
  model[500] = " VWXYZ";
  ASSERT_EQ(f.write_flag(501, '*'), 0);
  model[501][0] = '*';
  for (std::uint32_t r = 11; r <= 40000; ++r) check(r);
  for (std::uint32_t r = 40000; r >= 1; --r) check(r);
  // Jumps, and writes behind a backward walk.
  for (std::uint32_t r : {20000u, 7u, 39999u, 1u, 40000u, 16384u, 16385u, 16383u}) check(r);
  ASSERT_EQ(f.write_field(39998, 0, "back!"), 0);
  model[39998] = " back!";
  for (std::uint32_t r : {39999u, 39998u, 39997u}) check(r);
  // Appended records are read too.
  ASSERT_EQ(f.append(" new!!"), 0);
  model.push_back(" new!!");
  for (std::uint32_t r = 39990; r <= 40001; ++r) check(r);
  EXPECT_EQ(record_of(f, 40002), "      ");

  // The file agrees with what was read.
  const std::string bytes = read_file(path);
  for (std::uint32_t r = 1; r <= 40001; ++r) ASSERT_EQ(bytes.substr(65 + (r - 1) * 6, 6), model[r]) << r;
}

// The records a table held when opened are changed through a shared
// mapping of the file, the appended ones by writes: a process killed right
// after its changes leaves every one of them in the file, on either side of
// the first appended record and in the page the two share.
TEST(DbfFileDurability, AKilledProcessLeavesEveryChange) {
  TempDir dir;
  const auto path = dir / "t.dbf";
  write_file(path, numbered_table(20000));
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    DbfFile::Opened o = DbfFile::open(path);
    if (o.status != OpenStatus::Ok) _exit(10);
    DbfFile& f = *o.file;
    if (f.append(" new!!") != 0) _exit(11);
    if (f.write_field(5, 0, "fifth") != 0 || f.write_flag(20000, '*') != 0 || f.write_field(20001, 0, "added") != 0 ||
        f.write_field(19999, 0, "close") != 0)
      _exit(12);
    std::string r;
    f.read_record(19999, r);
    if (r != " close") _exit(13);
    f.read_record(20001, r);
    if (r != " added") _exit(14);
    raise(SIGKILL);
    _exit(15);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFSIGNALED(status)) << "child exited with " << WEXITSTATUS(status);
  std::string expected = numbered_table(20000);
  expected.pop_back();  // the 0x1A moves behind the appended record
  expected += " added\x1A";
  expected.replace(1, 3, today_bytes());
  set32(expected, 4, 20001);
  expected.replace(65 + 4 * 6, 6, " fifth");
  expected.replace(65 + 19998 * 6, 6, " close");
  expected[65 + 19999 * 6] = '*';
  EXPECT_EQ(read_file(path), expected);
}

// The mapping is there to be used: while a table of records is open on a
// file system that overwrites in place, its file is mapped (unless opened
// with Mapping::Never); it is let go with the table.
TEST(DbfFileDurability, AnOpenTableIsMappedOnFileSystemsThatOverwriteInPlace) {
  TempDir dir;
  const auto path = dir / "t.dbf";
  write_file(path, numbered_table(100));
  struct statfs fs {};
  ASSERT_EQ(statfs(dir.path().c_str(), &fs), 0);
  if (fs.f_type != 0xEF53 && fs.f_type != 0x01021994) GTEST_SKIP() << "file system type " << std::hex << fs.f_type;
  const auto mapped = [&] { return read_file("/proc/self/maps").find(path.string()) != std::string::npos; };
  {
    DbfFile::Opened o = open_ok(path);
    EXPECT_TRUE(mapped());
  }
  EXPECT_FALSE(mapped());
  {
    DbfFile::Opened o = DbfFile::open(path, Access::ReadWrite, Mapping::Never);
    ASSERT_EQ(o.status, OpenStatus::Ok);
    EXPECT_FALSE(mapped());
  }
}

// Bytes of the file at `path` that the process has mapped (/proc/self/maps).
std::size_t mapped_bytes(const std::filesystem::path& path) {
  std::size_t total = 0;
  std::istringstream maps(read_file("/proc/self/maps"));
  for (std::string line; std::getline(maps, line);) {
    if (line.size() < path.string().size() || line.compare(line.size() - path.string().size(), std::string::npos,
                                                           path.string()) != 0)
      continue;
    const std::size_t dash = line.find('-');
    total += std::stoull(line.substr(dash + 1), nullptr, 16) - std::stoull(line.substr(0, dash), nullptr, 16);
  }
  return total;
}

// Whatever its size (here beyond 48 MiB, once the largest mapped), a table
// is mapped whole, and so are the records appended to it once one is
// changed: a change needs no call to the system, and the file has it.
TEST(DbfFileDurability, ATableOfAnySizeIsMappedWithTheRecordsAppendedToIt) {
  TempDir dir;
  const auto path = dir / "t.dbf";
  struct statfs fs {};
  ASSERT_EQ(statfs(dir.path().c_str(), &fs), 0);
  if (fs.f_type != 0xEF53 && fs.f_type != 0x01021994) GTEST_SKIP() << "file system type " << std::hex << fs.f_type;
  const std::uint32_t records = 9000000;  // 54 MB, sparse but for the first records
  std::string head = numbered_table(3);
  set32(head, 4, records);
  head.pop_back();
  write_file(path, head);
  std::filesystem::resize_file(path, head.size() - 18 + std::uintmax_t{records} * 6);
  const std::uintmax_t size = std::filesystem::file_size(path);
  {
    DbfFile::Opened o = open_ok(path);
    DbfFile& f = *o.file;
    EXPECT_GE(mapped_bytes(path), size);
    ASSERT_EQ(f.write_field(records, 0, "last!"), 0);
    ASSERT_EQ(f.append(" new!!"), 0);
    ASSERT_EQ(f.write_field(records + 1, 0, "added"), 0);
    EXPECT_GE(mapped_bytes(path), size + 6);
    EXPECT_EQ(record_of(f, records + 1), " added");
  }
  EXPECT_EQ(mapped_bytes(path), 0u);
  const std::string bytes = read_file(path);
  EXPECT_EQ(bytes.substr(bytes.size() - 12), "last! added\x1A");  // a sparse record: flag 0
  EXPECT_EQ(get32(bytes, 4), records + 1);
}

// Another program cuts an open table below its records (here to its
// first page): whether the records are read through the mapping or through
// the page cache (Mapping::Never), the missing ones read as zeros, the table
// says it is no longer intact, and a change there writes nothing, not even
// bytes that would grow the file again; the records left stay readable.
TEST(DbfFileCutShort, TheMissingRecordsAreFoundOutNotWrittenAgain) {
  for (const bool mapped : {true, false}) {
    SCOPED_TRACE(mapped ? "mapped" : "page cache");
    TempDir dir;
    const auto path = dir / "t.dbf";
    write_file(path, numbered_table(40000));  // 240,066 bytes: four pages of the cache
    DbfFile::Opened o = DbfFile::open(path, Access::ReadWrite, mapped ? Mapping::WherePossible : Mapping::Never);
    ASSERT_EQ(o.status, OpenStatus::Ok);
    DbfFile& f = *o.file;
    EXPECT_EQ(record_of(f, 1), " 00001");
    EXPECT_TRUE(f.intact());
    ASSERT_EQ(::truncate(path.c_str(), 4096), 0);
    EXPECT_EQ(record_of(f, 2), " 00002");  // in the page that is left
    EXPECT_EQ(record_of(f, 30000), std::string(6, '\0'));
    EXPECT_FALSE(f.intact());
    EXPECT_EQ(f.write_field(35000, 0, "gone!"), DbfFile::kShrunk);
    EXPECT_EQ(f.append(" new!!"), DbfFile::kShrunk);
    EXPECT_EQ(f.flush(), DbfFile::kShrunk);
    EXPECT_EQ(std::filesystem::file_size(path), 4096u);
    EXPECT_FALSE(f.intact());
  }
}

// Records side by side go in with one append: all of them, or, for a text
// that is no whole number of records, none; each append is in the file at
// once, with the count, and so is a change of the records appended.
TEST(DbfFileAppend, ManyRecordsTogetherAndEachAtOnce) {
  for (const Mapping mapping : {Mapping::WherePossible, Mapping::Never}) {
    SCOPED_TRACE(mapping == Mapping::Never ? "page cache" : "mapped");
    TempDir dir;
    const auto path = dir / "t.dbf";
    DbfFile::Opened o = DbfFile::create(path, {{"NAME", 'C', 5, 0}, {"N", 'N', 3, 0}}, mapping);
    ASSERT_EQ(o.status, OpenStatus::Ok);
    DbfFile& f = *o.file;
    const std::string three = " abcde  1*fghij 22 klmno333";
    EXPECT_EQ(f.append_many(three.substr(0, 15)), EINVAL);
    EXPECT_EQ(f.append_many(""), EINVAL);
    EXPECT_EQ(f.record_count(), 0u);
    ASSERT_EQ(f.append(three.substr(0, 9)), 0);
    EXPECT_EQ(test::dump_dbf(path), " abcde|  1\n");
    ASSERT_EQ(f.write_field(1, 0, "ABCDE"), 0);
    ASSERT_EQ(f.append_many(three), 0);
    EXPECT_EQ(f.record_count(), 4u);
    EXPECT_EQ(test::dump_dbf(path), " ABCDE|  1\n abcde|  1\n*fghij| 22\n klmno|333\n");
    EXPECT_EQ(record_of(f, 3), "*fghij 22");
    const std::string bytes = read_file(path);
    EXPECT_EQ(bytes.back(), '\x1A');
    EXPECT_EQ(bytes.size(), static_cast<std::size_t>(f.header_length()) + 4 * 9 + 1);
  }
}

TEST(DbfFilePack, RemovesMarkedRecordsInOrderAndShrinksTheFile) {
  TempDir dir;
  const auto path = dir / "t.dbf";
  write_file(path, numbered_table(5));
  DbfFile::Opened o = open_ok(path);
  DbfFile& f = *o.file;
  for (std::uint32_t r : {1u, 3u}) ASSERT_EQ(f.write_flag(r, '*'), 0);
  EXPECT_EQ(record_of(f, 4), " 00004");
  ASSERT_EQ(f.pack(), 0);
  EXPECT_EQ(f.record_count(), 3u);
  std::string expected = raw_table(3, {{"A", 'C', 5, 0}}, {" 00002", " 00004", " 00005"}, 0, "\x1A");
  expected.replace(1, 3, today_bytes());
  EXPECT_EQ(visible(read_file(path)), visible(expected));
  EXPECT_EQ(record_of(f, 1), " 00002");
  EXPECT_EQ(record_of(f, 2), " 00004");
  EXPECT_EQ(record_of(f, 3), " 00005");
  EXPECT_EQ(record_of(f, 4), "      ");

  // Nothing marked: the file stays as it is.
  const std::string before = read_file(path);
  ASSERT_EQ(f.pack(), 0);
  EXPECT_EQ(read_file(path), before);

  // All marked: an empty table, header and end mark.
  for (std::uint32_t r = 1; r <= 3; ++r) ASSERT_EQ(f.write_flag(r, '*'), 0);
  ASSERT_EQ(f.pack(), 0);
  EXPECT_EQ(f.record_count(), 0u);
  EXPECT_EQ(visible(read_file(path)),
            visible(expected.substr(0, 4) + std::string(4, '\0') + expected.substr(8, 57) + "\x1A"));
  ASSERT_EQ(f.append(" last!"), 0);
  EXPECT_EQ(record_of(f, 1), " last!");
}

// More records than one pass of the pack moves at once.
TEST(DbfFilePack, LargeTableKeepsEveryUnmarkedRecord) {
  TempDir dir;
  const auto path = dir / "t.dbf";
  std::vector<std::string> recs;
  for (int i = 1; i <= 3000; ++i)
    recs.push_back((i % 3 == 0 || i > 2990 ? "*" : " ") + numbered(i) + std::string(995, '.'));
  write_file(path, raw_table(3, {{"A", 'C', 0xE8, 0x03}}, recs, 0, ""));
  DbfFile::Opened o = open_ok(path);
  for (std::uint32_t r = 1; r <= 2000; ++r) record_of(*o.file, r);  // a walk fills the cache
  ASSERT_EQ(o.file->pack(), 0);
  std::vector<std::string> kept;
  for (const auto& r : recs)
    if (r[0] == ' ') kept.push_back(r);
  ASSERT_EQ(o.file->record_count(), kept.size());
  for (std::uint32_t r = 1; r <= kept.size(); ++r) ASSERT_EQ(record_of(*o.file, r), kept[r - 1]) << r;
  test::DbfContents back = test::read_dbf(path);
  ASSERT_EQ(back.rows.size(), kept.size());
  EXPECT_EQ(back.rows.back().values[0], kept.back().substr(1));
  EXPECT_EQ(std::filesystem::file_size(path), 65 + kept.size() * 1001 + 1);
}

// --- the outside reader -------------------------------------------------

TEST(DbfFileOutsideReader, PerlXBaseReadsWhatWeWrite) {
  if (!test::have_perl_xbase()) GTEST_SKIP() << "Perl XBase not installed";
  TempDir dir;
  const auto path = dir / "t.dbf";
  {
    DbfFile::Opened o = DbfFile::create(path, kThreeFields);
    ASSERT_EQ(o.status, OpenStatus::Ok);
    DbfFile& f = *o.file;
    ASSERT_EQ(f.append(three_field_record(' ', "alpha", "wide text", "12.50")), 0);
    ASSERT_EQ(f.append(three_field_record(' ', "beta", std::string(299, 'w') + "!", "-0.75")), 0);
    ASSERT_EQ(f.append(three_field_record(' ', "gamma", "", "")), 0);
    ASSERT_EQ(f.append(three_field_record(' ', "delta", "", "3")), 0);
    ASSERT_EQ(f.write_flag(2, '*'), 0);
    ASSERT_EQ(f.write_flag(3, '*'), 0);
    ASSERT_EQ(f.write_flag(3, ' '), 0);
    ASSERT_EQ(f.write_field(4, 0, "DELTA     "), 0);
    EXPECT_EQ(test::perl_dbf_rows(path),  // read while still open: all of it is on disk
              "0|alpha|wide text|12.5\n"
              "1|beta|" +
                  std::string(299, 'w') +
                  "!|-0.75\n"
                  "0|gamma||\n"
                  "0|DELTA||3\n");
    ASSERT_EQ(f.pack(), 0);
  }
  EXPECT_EQ(test::perl_dbf_rows(path),
            "0|alpha|wide text|12.5\n"
            "0|gamma||\n"
            "0|DELTA||3\n");
}

TEST(DbfFileOutsideReader, PerlXBaseReadsAnEmptyTable) {
  if (!test::have_perl_xbase()) GTEST_SKIP() << "Perl XBase not installed";
  TempDir dir;
  ASSERT_EQ(DbfFile::create(dir / "t.dbf", kThreeFields).status, OpenStatus::Ok);
  EXPECT_EQ(test::perl_dbf_rows(dir / "t.dbf"), "");
}

// --- memory held by walks ---------------------------------------------------

// The kilobytes of the process's memory in the mapping that holds `at`
// (its Rss line in /proc/self/smaps), or -1.
long mapped_kb_at(const void* at) {
  std::ifstream smaps("/proc/self/smaps");
  std::string line;
  bool in = false;
  const auto a = reinterpret_cast<std::uintptr_t>(at);
  while (std::getline(smaps, line)) {
    std::uintptr_t from = 0, to = 0;
    if (std::sscanf(line.c_str(), "%lx-%lx ", &from, &to) == 2 && line.find(':') > line.find(' ')) in = a >= from && a < to;
    else if (in && line.rfind("Rss:", 0) == 0) return std::stol(line.substr(4));
  }
  return -1;
}

// Records of 1,000 bytes read as a scan in record order, or as a walk of
// four runs each in record order (every fourth record, as an index of few
// distinct keys gives them): a scan of any table and any walk of a large
// one hold a few megabytes of it; a walk that comes back to the start of a
// table of a few megabytes keeps it, rather than fault its pages in again.
TEST(DbfFileMemory, ScansLetGoBehindAndWalksOfSmallTablesKeepThem) {
  struct Case {
    const char* what;
    std::uint32_t records;
    bool runs;
    long least_kb, most_kb;  // held in the mapping after the reads
  };
  const Case cases[] = {
      {"a scan of 12 MB", 12000, false, 0, 4200},
      {"runs over 12 MB", 12000, true, 0, 6300},
      {"a scan of 5 MB", 5000, false, 0, 4200},
      {"runs over 5 MB", 5000, true, 4500, 5100},
  };
  for (const Case& c : cases) {
    TempDir dir;
    const auto path = dir / "t.dbf";
    {
      DbfFile::Opened o = DbfFile::create(path, {{"T", 'C', 999, 0}});
      ASSERT_EQ(o.status, OpenStatus::Ok);
      const std::string rec(1000, 'x');
      for (std::uint32_t r = 1; r <= c.records; ++r) ASSERT_EQ(o.file->append(rec), 0);
    }
    DbfFile::Opened o = open_ok(path);
    const std::string_view all = o.file->records_in_place();
    ASSERT_EQ(all.size(), c.records * 1000u) << c.what;
    std::string buf;
    long sum = 0;
    for (std::uint32_t start = 1; start <= (c.runs ? 4u : 1u); ++start)
      for (std::uint32_t r = start; r <= c.records; r += c.runs ? 4 : 1) sum += o.file->record_view(r, buf)[1];
    EXPECT_EQ(sum, 'x' * static_cast<long>(c.records)) << c.what;
    const long kb = mapped_kb_at(all.data());
    EXPECT_GE(kb, c.least_kb) << c.what;
    EXPECT_LE(kb, c.most_kb) << c.what;
  }
}

// A walk of four runs over 12 MB that marks every record as it goes: kept,
// the table's pages stay while it walks (where a walk not kept holds a few
// megabytes, above); once no longer kept they are all let go of, and every
// mark is in the file, read back with a plain read.
TEST(DbfFileMemory, KeptPagesStayWhileKeptAndGoAfterwards) {
  TempDir dir;
  const auto path = dir / "t.dbf";
  constexpr std::uint32_t kRecords = 12000;
  {
    DbfFile::Opened o = DbfFile::create(path, {{"T", 'C', 999, 0}});
    ASSERT_EQ(o.status, OpenStatus::Ok);
    const std::string rec(1000, 'x');
    for (std::uint32_t r = 1; r <= kRecords; ++r) ASSERT_EQ(o.file->append(rec), 0);
  }
  DbfFile::Opened o = open_ok(path);
  const std::string_view all = o.file->records_in_place();
  ASSERT_EQ(all.size(), kRecords * 1000u);
  {
    const KeptPages kept(*o.file);
    for (std::uint32_t start = 1; start <= 4; ++start)
      for (std::uint32_t r = start; r <= kRecords; r += 4) ASSERT_EQ(o.file->write_flag(r, '*'), 0);
    EXPECT_GE(mapped_kb_at(all.data()), 11500);
  }
  EXPECT_LE(mapped_kb_at(all.data()), 8);
  // A scan after it lets go behind as before.
  std::string buf;
  for (std::uint32_t r = 1; r <= kRecords; ++r) ASSERT_EQ(o.file->record_view(r, buf)[0], '*') << r;
  EXPECT_LE(mapped_kb_at(all.data()), 4200);
  const std::string bytes = read_file(path);
  const auto header = static_cast<std::size_t>(o.file->header_length());
  ASSERT_GE(bytes.size(), header + kRecords * 1000u);
  std::size_t marked = 0;
  for (std::uint32_t r = 0; r < kRecords; ++r) marked += bytes[header + r * 1000u] == '*';
  EXPECT_EQ(marked, kRecords);
}

// A table made empty and filled by appends well past 64 MiB is mapped
// whole: its records read in place and a change through the mapping is in
// the file, read back with a plain read.
TEST(DbfFileMemory, ATableFilledByAppendsStaysMappedWhole) {
  TempDir dir;
  const auto path = dir / "t.dbf";
  constexpr std::size_t kLength = 1000;
  constexpr std::uint32_t kRecords = 72000;  // 72 MB
  DbfFile::Opened o = DbfFile::create(path, {{"T", 'C', 999, 0}});
  ASSERT_EQ(o.status, OpenStatus::Ok);
  std::string batch;
  for (std::uint32_t r = 0; r < 1000; ++r) batch += std::string(1, ' ') + std::string(kLength - 1, static_cast<char>('a' + r % 26));
  for (std::uint32_t done = 0; done < kRecords; done += 1000) ASSERT_EQ(o.file->append_many(batch), 0);
  const std::string_view all = o.file->records_in_place();
  ASSERT_EQ(all.size(), std::size_t{kRecords} * kLength);
  EXPECT_EQ(all[(std::size_t{kRecords} - 1) * kLength + 1], static_cast<char>('a' + (kRecords - 1) % 1000 % 26));
  ASSERT_EQ(o.file->write_flag(kRecords, '*'), 0);
  EXPECT_EQ(all[(std::size_t{kRecords} - 1) * kLength], '*');
  o.file.reset();
  const std::string bytes = read_file(path);
  const auto header = bytes.size() - std::size_t{kRecords} * kLength - 1;
  EXPECT_EQ(bytes[header + (std::size_t{kRecords} - 1) * kLength], '*');
  EXPECT_EQ(bytes.back(), '\x1A');
}

// --- the widest table ---------------------------------------------------

long max_rss_kb() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_maxrss;
}

// 2046 N(6) fields, 20,000 records of 12,277 bytes (about 245 MB): written
// and read back one record at a time, never the whole table in memory.
TEST(DbfFileLarge, WidestTableOfTwentyThousandRecords) {
  TempDir dir;
  const auto path = dir / "wide.dbf";
  std::vector<FieldDef> fields;
  for (int i = 1; i <= DbfFile::kMaxFields; ++i) fields.push_back({"V" + std::to_string(i), 'N', 6, 0});
  const long rss_before = max_rss_kb();
  DbfFile::Opened o = DbfFile::create(path, fields);
  ASSERT_EQ(o.status, OpenStatus::Ok);
  DbfFile& f = *o.file;
  ASSERT_EQ(f.record_length(), 12277);
  ASSERT_EQ(f.header_length(), 32 + 32 * 2046 + 1);

  std::string base(1, ' ');
  for (int i = 1; i <= DbfFile::kMaxFields; ++i) {
    std::string t = std::to_string(i);
    base += std::string(6 - t.size(), ' ') + t;
  }
  // Record r: the base with r in the first and last fields, every 7th
  // marked. Built into one buffer, so that the test's own memory stays flat.
  std::string rec;
  auto record = [&](std::uint32_t r) -> const std::string& {
    rec.assign(base);
    std::string t = std::to_string(r);
    t.insert(0, 6 - t.size(), ' ');
    rec.replace(1, 6, t);
    rec.replace(rec.size() - 6, 6, t);
    if (r % 7 == 0) rec[0] = '*';
    return rec;
  };
  constexpr std::uint32_t kRecords = 20000;
  for (std::uint32_t r = 1; r <= kRecords; ++r) ASSERT_EQ(f.append(record(r)), 0) << r;
  ASSERT_EQ(f.record_count(), kRecords);
  EXPECT_EQ(std::filesystem::file_size(path),
            static_cast<std::uintmax_t>(f.header_length()) + 20000ull * 12277 + 1);

  std::string got;
  for (std::uint32_t r = 1; r <= kRecords; ++r) {
    f.read_record(r, got);
    ASSERT_EQ(got, record(r)) << r;
  }
  ASSERT_EQ(f.write_field(12345, 2045, "    -1"), 0);
  f.read_record(12345, got);
  EXPECT_EQ(got.substr(got.size() - 6), "    -1");
  o.file.reset();

  DbfFile::Opened again = open_ok(path);
  ASSERT_EQ(again.file->fields().size(), 2046u);
  EXPECT_EQ(again.file->fields()[2045].def.name, "V2046");
  EXPECT_EQ(again.file->fields()[2045].offset, 1 + 2045 * 6);
  again.file->read_record(kRecords, got);
  EXPECT_EQ(got, record(kRecords));
  // A walk's read-ahead is a few records; the table is 245 MB.
  EXPECT_LT(max_rss_kb() - rss_before, 64 * 1024) << "the table went into memory";
}

}  // namespace
}  // namespace kestrin
