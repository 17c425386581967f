// Tables with write-back on, as a run opens them: changes of fields and
// flags wait in memory, an append goes to the file at once with whatever
// waits, a flush or the close writes the rest, and the file is a readable
// table at every moment in between.
#include <gtest/gtest.h>

#include <cerrno>
#include <ctime>
#include <string>

#include "base/error.h"
#include "doubles/scripted_choices.h"
#include "support/dbf_fixture.h"
#include "support/test_support.h"
#include "tables/dbf_file.h"
#include "tables/work_areas.h"

namespace kestrin::test {
namespace {

const std::vector<FieldDef> kFields = {{"NAME", 'C', 6, 0}, {"N", 'N', 4, 0}};

std::string header_date(const std::string& bytes) { return bytes.substr(1, 3); }

// A record of kFields: flag, NAME padded to 6, N right-aligned in 4.
std::string rec(char flag, std::string name, std::string n) {
  name.resize(6, ' ');
  return flag + name + std::string(4 - n.size(), ' ') + n;
}

std::string today() {
  std::time_t now = std::time(nullptr);
  std::tm t{};
  localtime_r(&now, &t);
  return {static_cast<char>(t.tm_year), static_cast<char>(t.tm_mon + 1), static_cast<char>(t.tm_mday)};
}

// The records as the outside view reads the file now: the header's count of
// them, each with its flag.
std::string rows_on_disk(const std::filesystem::path& path) {
  std::string out;
  for (const Row& r : read_dbf(path).rows) out += std::string(r.deleted ? "*" : " ") + r.values[0] + r.values[1] + "|";
  return out;
}

TEST(WriteBack, FieldAndFlagChangesWaitUntilTheFlush) {
  TempDir dir;
  const auto path = dir / "t.dbf";
  {
    DbfFile::Opened o = DbfFile::create(path, kFields);
    ASSERT_EQ(o.status, OpenStatus::Ok);
    ASSERT_EQ(o.file->append(rec(' ', "alpha", "1")), 0);
    ASSERT_EQ(o.file->append(rec(' ', "beta", "2")), 0);
  }
  const std::string before = read_file(path);
  write_file(path, before.substr(0, 1) + "\x01\x01\x01" + before.substr(4));  // an old date

  DbfFile::Opened o = DbfFile::open(path);
  ASSERT_EQ(o.status, OpenStatus::Ok);
  DbfFile& f = *o.file;
  f.set_write_back(true);
  ASSERT_EQ(f.write_field(1, 1, "  17"), 0);
  ASSERT_EQ(f.write_flag(2, '*'), 0);
  std::string got;
  f.read_record(1, got);
  EXPECT_EQ(got, rec(' ', "alpha", "17"));
  f.read_record(2, got);
  EXPECT_EQ(got, rec('*', "beta", "2"));
  EXPECT_EQ(rows_on_disk(path), rec(' ', "alpha", "1") + "|" + rec(' ', "beta", "2") + "|");
  EXPECT_EQ(header_date(read_file(path)), "\x01\x01\x01");

  ASSERT_EQ(f.flush(), 0);
  EXPECT_EQ(rows_on_disk(path), rec(' ', "alpha", "17") + "|" + rec('*', "beta", "2") + "|");
  EXPECT_EQ(header_date(read_file(path)), today());
}

TEST(WriteBack, AnAppendGoesAtOnceAndTakesTheWaitingChangesAlong) {
  TempDir dir;
  const auto path = dir / "t.dbf";
  DbfFile::Opened o = DbfFile::create(path, kFields);
  ASSERT_EQ(o.status, OpenStatus::Ok);
  DbfFile& f = *o.file;
  f.set_write_back(true);
  ASSERT_EQ(f.append(rec(' ', "one", "1")), 0);
  EXPECT_EQ(rows_on_disk(path), rec(' ', "one", "1") + "|");
  ASSERT_EQ(f.write_field(1, 0, "uno   "), 0);
  EXPECT_EQ(rows_on_disk(path), rec(' ', "one", "1") + "|");
  ASSERT_EQ(f.append(rec(' ', "two", "2")), 0);
  EXPECT_EQ(rows_on_disk(path), rec(' ', "uno", "1") + "|" + rec(' ', "two", "2") + "|");
  const std::string bytes = read_file(path);
  EXPECT_EQ(bytes.back(), '\x1A');
  EXPECT_EQ(bytes.size(), static_cast<std::size_t>(f.header_length()) + 2 * 11 + 1);
}

// Records side by side go in with one append: all of them, or, for a text
// that is no whole number of records, none.
TEST(WriteBack, ManyRecordsAppendedTogether) {
  TempDir dir;
  const auto path = dir / "t.dbf";
  DbfFile::Opened o = DbfFile::create(path, kFields);
  ASSERT_EQ(o.status, OpenStatus::Ok);
  DbfFile& f = *o.file;
  f.set_write_back(true);
  const std::string three = rec(' ', "a", "1") + rec('*', "b", "2") + rec(' ', "c", "3");
  EXPECT_EQ(f.append_many(three.substr(0, 15)), EINVAL);
  EXPECT_EQ(f.append_many(""), EINVAL);
  EXPECT_EQ(f.record_count(), 0u);
  ASSERT_EQ(f.append_many(three), 0);
  EXPECT_EQ(f.record_count(), 3u);
  EXPECT_EQ(rows_on_disk(path), rec(' ', "a", "1") + "|" + rec('*', "b", "2") + "|" + rec(' ', "c", "3") + "|");
  std::string got;
  f.read_record(2, got);
  EXPECT_EQ(got, rec('*', "b", "2"));
}

// A run's areas: the changes of a stage reach the file when its table is
// closed, whichever way it is closed.
TEST(WriteBack, WorkAreasWriteWhatWaitsWhenTheTableIsClosed) {
  TempDir dir;
  write_dbf(dir / "t.dbf", {{"NAME", 'C', 6}, {"N", 'N', 4, 0}}, {{{"alpha", "1"}}, {{"beta", "2"}}});
  ScriptedChoices choices;
  ErrorReport report(choices);
  {
    WorkAreas areas(dir.path(), report);
    areas.set_write_back(true);
    areas.use("t");
    areas.eval([&] { areas.set("N", Value(areas.num("N") * whole(10))); });
    areas.go_top();
    areas.del();
    EXPECT_EQ(rows_on_disk(dir / "t.dbf"), rec(' ', "alpha", "1") + "|" + rec(' ', "beta", "2") + "|");
    areas.close_all();
    EXPECT_EQ(rows_on_disk(dir / "t.dbf"), rec('*', "alpha", "10") + "|" + rec(' ', "beta", "20") + "|");

    areas.use("t");
    areas.recall();
    EXPECT_EQ(rows_on_disk(dir / "t.dbf"), rec('*', "alpha", "10") + "|" + rec(' ', "beta", "20") + "|");
  }  // the areas go: the table is closed without a report
  EXPECT_EQ(rows_on_disk(dir / "t.dbf"), rec(' ', "alpha", "10") + "|" + rec(' ', "beta", "20") + "|");
}

}  // namespace
}  // namespace kestrin::test
