// Whole runs on input tables as other xBase writers leave them: the records
// in the dBASE III layout under another version byte (dBASE IV, FoxPro),
// with bytes between the field list and the records (a padding byte,
// FoxPro's 263-byte backlink) and a memo file beside. Each run (links
// generated, so that NR and VARNAME are changed in place) must leave every
// output as the run on the plain tables does, and each input table as the
// plain run leaves its own, with the writer's header bytes and memo file as
// they were.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/small_inputs.h"
#include "support/test_support.h"

namespace kestrin::test {
namespace {

namespace fs = std::filesystem;

struct Writer {
  const char* name;
  unsigned char version;
  std::size_t between;  // bytes after the 0x0D before the records
  const char* memo;     // extension of a memo file beside each table, or nullptr
};

const Writer kWriters[] = {
    {"dbase4", 0x04, 0, nullptr},
    {"dbase4_memo", 0x8B, 0, ".dbt"},
    {"dbase4_sql", 0x43, 0, nullptr},
    {"foxbase", 0x02, 0, nullptr},
    {"foxpro_memo", 0xF5, 0, ".fpt"},
    {"visual_foxpro", 0x30, 263, ".fpt"},
    {"visual_foxpro_autoincrement", 0x31, 263, nullptr},
    {"padding_byte", 0x03, 1, nullptr},
    {"header_longer_than_its_fields", 0x03, 7, nullptr},
};

void PrintTo(const Writer& w, std::ostream* os) {
  *os << w.name;
}

const char* const kTables[] = {"ti.dbf", "temp2.dbf", "words.dbf"};
const char* const kOutputs[] = {"patents.txt", "ipatents.txt", "ztest.txt", "iztest.txt", "network.txt",
                                "coocc.txt",   "matrix.dbf",   "coocc.dbf", "geo.dbf"};

std::size_t u16(const std::string& b, std::size_t at) {
  return static_cast<unsigned char>(b[at]) | static_cast<std::size_t>(static_cast<unsigned char>(b[at + 1]))
                                                 << 8;
}

// A table of the plain layout as the writer lays it out: its version byte,
// and its bytes between the field list and the records (a backlink: some
// path text, then zeros).
std::string as_written_by(const Writer& w, std::string table) {
  table[0] = static_cast<char>(w.version);
  std::string between(w.between, '\0');
  const std::string path = "..\\data\\patents.dbc";
  between.replace(0, std::min(between.size(), path.size()), path.substr(0, between.size()));
  const std::size_t header = u16(table, 8) + w.between;
  table.insert(u16(table, 8), between);
  table[8] = static_cast<char>(header & 0xFF);
  table[9] = static_cast<char>(header >> 8);
  return table;
}

std::string undated(std::string table) {
  if (table.size() >= 4) table.replace(1, 3, "\x7E\x01\x01", 3);
  return table;
}

class ForeignTables : public ::testing::TestWithParam<Writer> {};

TEST_P(ForeignTables, AreReadAndChangedInPlaceAsPlainOnes) {
  const Writer& w = GetParam();
  TempDir plain;
  TempDir foreign;
  write_inputs(plain.path());
  write_inputs(foreign.path());
  const std::string memo_bytes =
      std::string("\0\0\0\x08", 4) + std::string(508, '\0') + "an abstract\x1A\x1A";
  for (const char* table : kTables) {
    write_file(foreign / table, as_written_by(w, read_file(foreign / table)));
    if (w.memo) write_file(foreign / (fs::path(table).stem().string() + w.memo), memo_bytes);
  }

  Result runs[2];
  for (int i = 0; i < 2; ++i) {
    runs[i] = run_program({KESTRIN_BINARY}, (i == 0 ? plain : foreign).path(), "\r\ry");
    ASSERT_EQ(runs[i].status, 0) << runs[i].err;
  }
  EXPECT_EQ(runs[1].out, runs[0].out);
  EXPECT_EQ(runs[1].err, runs[0].err);  // the summary, without a warning
  EXPECT_THAT(runs[1].err, ::testing::Not(::testing::HasSubstr("Error")));
  for (const char* file : kOutputs) {
    const std::string got = read_file(foreign / file), want = read_file(plain / file);
    if (fs::path(file).extension() == ".dbf")
      EXPECT_EQ(visible(undated(got)), visible(undated(want))) << file;
    else
      EXPECT_EQ(visible(got), visible(want)) << file;
  }
  for (const char* table : kTables) {
    EXPECT_EQ(visible(undated(read_file(foreign / table))),
              visible(undated(as_written_by(w, read_file(plain / table)))))
        << table;
    if (w.memo) {
      EXPECT_EQ(read_file(foreign / (fs::path(table).stem().string() + w.memo)), memo_bytes) << table;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Writers, ForeignTables, ::testing::ValuesIn(kWriters),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kestrin::test
