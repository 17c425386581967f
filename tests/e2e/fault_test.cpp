// Writes that fail in every writing stage of a run (links generated, so
// that every stage runs): the disk fills up from a chosen write on (the
// write seam's fail:N, ENOSPC), or a file size limit is reached (EFBIG, no
// seam). Each ends with the stage's error report and, after "Quit", exit
// status 1; and whatever the failure, the input tables still agree with
// their headers (the outside reader opens them with all their records), no
// layer file is left half-appended, no replacement file is left beside its
// target, and coocc.dbf is there only complete. A failure that goes away
// ("Retry" after a write that failed once) gives the files of a run without
// failures.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "e2e/seam_runs.h"
#include "support/dbf_fixture.h"
#include "support/small_inputs.h"
#include "support/test_support.h"

namespace kestrin::test {
namespace {

namespace fs = std::filesystem;

const char kKeys[] = "\r\ry";  // default parameters; generate the links
const char* const kInputTables[] = {"ti.dbf", "temp2.dbf", "words.dbf"};
const char kAll[] = "[Quit]  Retry  Default";
const char kNoRetry[] = "[Quit]  Default";

std::size_t line_count(const std::string& text) {
  std::size_t n = 0;
  for (char c : text) n += c == '\n';
  return n;
}

// The run without failures on the small inputs: what it leaves and its writes.
struct Baseline {
  TempDir inputs, io;
  Snapshot outputs;
  std::vector<WriteStretch> log;
  std::map<std::string, std::size_t> records;  // of the input tables

  Baseline() {
    write_inputs(inputs.path());
    for (const char* t : kInputTables) records[t] = line_count(perl_dbf_rows(inputs / t));
    TempDir dir;
    copy_folder(inputs.path(), dir.path());
    Ran r = run_kestrin(dir.path(), io.path(), kKeys, "count");
    if (r.status != 0) throw std::runtime_error("the run without failures failed: " + r.err);
    outputs = snapshot(dir.path());
    log = write_log(r.err);
  }
};

Baseline& baseline() {
  static std::unique_ptr<Baseline> b = std::make_unique<Baseline>();
  return *b;
}

// What a folder shows after a failed run; empty when all is well.
std::string leftovers(const fs::path& dir, const Baseline& b) {
  std::string problems;
  for (const char* t : kInputTables) {
    try {
      read_dbf(dir / t);  // the header agrees with the file
      std::size_t n = line_count(perl_dbf_rows(dir / t));
      if (n != b.records.at(t))
        problems += std::string(" ") + t + " has " + std::to_string(n) + " records;";
    } catch (const std::exception& e) {
      problems += std::string(" ") + t + ": " + e.what() + ";";
    }
  }
  if (fs::exists(dir / "coocc.dbf")) {
    try {
      DbfContents c = read_dbf(dir / "coocc.dbf");
      if (c.rows.size() != c.cols.size() || c.rows.size() != b.records.at("words.dbf"))
        problems += " coocc.dbf incomplete;";
    } catch (const std::exception& e) {
      problems += std::string(" coocc.dbf: ") + e.what() + ";";
    }
  }
  for (const auto& e : fs::directory_iterator(dir))
    if (e.path().extension() == ".new") problems += " left beside its target: " + e.path().filename().string() + ";";
  std::string half = half_appended_layers(dir, b.outputs);
  if (!half.empty()) problems += " half-appended:" + half + ";";
  return problems;
}

struct Fault {
  const char* name;
  const char* file;   // the file whose write fails first
  const char* after;  // counted from the first write to this file on ("": the start)
  int which;          // which write to it (write_to: k-th, 0 = last of its stretch)
  const char* message;
  const char* choices;
};

// The disk is full from one write on: the first write of each stage, the
// appends' counts and the append of network.txt to a layer file.
const Fault kFaults[] = {
    {"Geocoder", "geo2.txt", "", 1, "Error TERM/2016  Write error: geo2.txt", kAll},
    {"PatentNumbers", "ti.dbf", "", 1, "Error DBFNTX/1011  Write error: ti.dbf", kAll},
    {"PatentIndex", "patnr1.ntx", "", 1, "Error DBFNTX/1006  Create error: patnr1.ntx", kAll},
    {"LinkNumbers", "temp2.dbf", "", 2, "Error DBFNTX/1011  Write error: temp2.dbf", kAll},
    {"LocationNames", "words.dbf", "", 0, "Error DBFNTX/1011  Write error: words.dbf", kAll},
    {"StructureTable", "temp.dbf", "", 1, "Error DBFNTX/1004  Create error: temp.dbf", kAll},
    {"StructureRecord", "temp.dbf", "", 0, "Error DBFNTX/1011  Write error: temp.dbf", kAll},
    {"OccurrenceMatrixCreate", "matrix.dbf", "", 1, "Error DBFNTX/1004  Create error: matrix.dbf", kAll},
    {"OccurrenceMatrixRecord", "matrix.dbf", "nr.ntx", 1, "Error DBFNTX/1011  Write error: matrix.dbf", kAll},
    {"LinkMatrixLastCount", "cooccnew.dbf", "", 0, "Error DBFNTX/1011  Write error: cooccnew.dbf", kAll},
    {"Diagonal", "coocc.dbf", "", 1, "Error DBFNTX/1011  Write error: coocc.dbf", kAll},
    {"ExportSpool", "temp.txt", "", 2, "Error TERM/2016  Write error: temp.txt", kNoRetry},
    {"Export", "coocc.txt.new", "", 1, "Error TERM/2016  Write error: coocc.txt", kAll},
    {"RawLocations", "geo2.dbf", "", 0, "Error DBFNTX/1011  Write error: geo2.dbf", kAll},
    {"LocationTableCreate", "geo.dbf", "", 1, "Error DBFNTX/1004  Create error: geo.dbf", kAll},
    {"LocationTableLoad", "geo.dbf", "", 4, "Error DBFNTX/1011  Write error: geo.dbf", kAll},
    {"CountIndex", "word.ntx", "", 1, "Error DBFNTX/1006  Create error: word.ntx", kAll},
    {"Counts", "geo.dbf", "word.ntx", 1, "Error DBFNTX/1011  Write error: geo.dbf", kAll},
    {"PercentileSpool", "temp.txt", "word.ntx", 0, "Error TERM/2016  Write error: temp.txt", kNoRetry},
    {"PercentileLayer", "patents.txt.new", "", 1, "Error TERM/2016  Write error: patents.txt", kAll},
    {"TopCitedMarks", "ti.dbf", "tc.ntx", 1, "Error DBFNTX/1011  Write error: ti.dbf", kAll},
    {"Scores", "geo.dbf", "tc.ntx", 0, "Error DBFNTX/1011  Write error: geo.dbf", kAll},
    {"ZTestLayer", "ztest.txt.new", "", 0, "Error TERM/2016  Write error: ztest.txt", kAll},
    {"MarksCleared", "ti.dbf", "iztest.txt.new", 1, "Error DBFNTX/1011  Write error: ti.dbf", kAll},
    {"NetworkLayer", "network.txt", "iztest.txt.new", 3, "Error TERM/2016  Write error: network.txt", kNoRetry},
    {"AppendToZTest", "ztest.txt.new", "network.txt", 1, "Error TERM/2016  Write error: ztest.txt", kAll},
    {"AppendToPatents", "patents.txt.new", "network.txt", 0, "Error TERM/2016  Write error: patents.txt", kAll},
};

class DiskFull : public ::testing::TestWithParam<Fault> {};

TEST_P(DiskFull, ReportsAndLeavesNoHalfWrittenFile) {
  const Fault& f = GetParam();
  const Baseline& b = baseline();
  const std::uint64_t at = write_to(b.log, f.file, f.after, f.which);
  TempDir dir;
  copy_folder(b.inputs.path(), dir.path());
  Ran r = run_kestrin(dir.path(), b.io.path(), kKeys, "fail:" + std::to_string(at));
  EXPECT_EQ(r.status, 1) << r.err;
  const std::string box = std::string(f.message) + "\n(DOS Error 28)\n" + f.choices + "\n";
  EXPECT_THAT(r.err, ::testing::StartsWith(box));
  EXPECT_THAT(r.err, ::testing::HasSubstr("\r\n" + std::string(f.message) + " (DOS Error 28)\r\nCalled from "));
  EXPECT_EQ(leftovers(dir.path(), b), "");
}

INSTANTIATE_TEST_SUITE_P(Stages, DiskFull, ::testing::ValuesIn(kFaults),
                         [](const auto& info) { return std::string(info.param.name); });

// A write that fails once, then "Retry": the run goes on as if nothing had
// happened.
struct Transient {
  const char* name;
  const char* file;
  const char* after;
  int which;
};
const Transient kTransients[] = {
    {"Geocoder", "geo2.txt", "", 1},          {"PatentNumber", "ti.dbf", "", 2},
    {"Index", "nr.ntx", "", 1},               {"AppendedRecord", "matrix.dbf", "nr.ntx", 1},
    {"AppendedCount", "cooccnew.dbf", "", 2}, {"TableCreate", "geo.dbf", "", 1},
    {"CopyOut", "ipatents.txt.new", "", 0},   {"Append", "iztest.txt.new", "network.txt", 1},
};

class WriteFailsOnce : public ::testing::TestWithParam<Transient> {};

TEST_P(WriteFailsOnce, RetryGivesTheFilesOfAnUndisturbedRun) {
  const Transient& t = GetParam();
  const Baseline& b = baseline();
  const std::uint64_t at = write_to(b.log, t.file, t.after, t.which);
  TempDir dir;
  copy_folder(b.inputs.path(), dir.path());
  // The box comes before the links question when geo2.txt fails.
  const std::string keys = std::string(t.file) == "geo2.txt" ? "\r\rry" : "\r\ryr";
  Ran r = run_kestrin(dir.path(), b.io.path(), keys, "once:" + std::to_string(at));
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_THAT(r.err, ::testing::HasSubstr("\n(DOS Error 28)\n[Quit]  Retry  Default\n"));
  EXPECT_EQ(snapshot_difference(b.outputs, snapshot(dir.path())), "");
}

INSTANTIATE_TEST_SUITE_P(Writes, WriteFailsOnce, ::testing::ValuesIn(kTransients),
                         [](const auto& info) { return std::string(info.param.name); });

// No seam: a working file that cannot be created at all (a folder in its
// place). geo2.txt is passed over in silence and its load reports it; the
// spool's create error is the one the spool states.
struct Uncreatable {
  const char* name;
  const char* file;
  const char* box;
};
const Uncreatable kUncreatable[] = {
    {"Geo2Txt", "geo2.txt", "Error DELIM/1001  Open error: geo2.txt\n(DOS Error 21)\n[Quit]  Retry  Default\n"},
    {"Spool", "temp.txt", "Error TERM/2013  Create error: temp.txt\n(DOS Error 21)\n[Quit]  Retry  Default\n"},
};

class CannotBeCreated : public ::testing::TestWithParam<Uncreatable> {};

TEST_P(CannotBeCreated, IsReportedAndTheInputsStayWhole) {
  const Uncreatable& u = GetParam();
  const Baseline& b = baseline();
  TempDir dir;
  copy_folder(b.inputs.path(), dir.path());
  fs::create_directories(dir / u.file / "inside");
  Ran r = run_kestrin(dir.path(), b.io.path(), kKeys);
  EXPECT_EQ(r.status, 1);
  EXPECT_THAT(r.err, ::testing::StartsWith(u.box));
  EXPECT_EQ(leftovers(dir.path(), b), "");
}

INSTANTIATE_TEST_SUITE_P(Files, CannotBeCreated, ::testing::ValuesIn(kUncreatable),
                         [](const auto& info) { return std::string(info.param.name); });

// No seam: a file size limit (RLIMIT_FSIZE, SIGXFSZ ignored) that the
// occurrence matrix of a sample folder outgrows (2.4 MB; its records go in
// batches of about a megabyte). The append that crosses it fails with
// EFBIG; the matrix keeps the records its header counts.
TEST(FileSizeLimit, TheMatrixThatOutgrowsItIsReportedAndStaysATable) {
  TempDir dir, io;
  write_sample_folder(dir.path(), 400, 1000);
  const rlim_t limit = 1536 * 1024;
  for (const char* t : kInputTables) ASSERT_LT(fs::file_size(dir / t), limit) << t;
  const std::size_t links = line_count(perl_dbf_rows(dir / "temp2.dbf"));

  Ran r = run_kestrin(dir.path(), io.path(), kKeys, "", "run", limit);
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_THAT(r.err, ::testing::StartsWith("Error DBFNTX/1011  Write error: matrix.dbf\n(DOS Error 27)\n" +
                                           std::string(kAll) + "\n"));
  DbfContents matrix = read_dbf(dir / "matrix.dbf");
  EXPECT_GT(matrix.rows.size(), 0u);
  EXPECT_LT(matrix.rows.size(), 1000u);
  EXPECT_EQ(line_count(perl_dbf_rows(dir / "matrix.dbf")), matrix.rows.size());
  EXPECT_EQ(line_count(perl_dbf_rows(dir / "temp2.dbf")), links);
  EXPECT_EQ(read_dbf(dir / "ti.dbf").rows.size(), 1000u);
  EXPECT_FALSE(fs::exists(dir / "coocc.dbf"));
  EXPECT_FALSE(fs::exists(dir / "cooccnew.dbf"));
}

// The write seam is the test build's (kestrin-seamed): kestrin itself reads
// no such variable, and a run with it in its environment leaves the files
// of a run without it.
TEST(WriteSeam, KestrinItselfReadsNoneFromItsEnvironment) {
  const Baseline& b = baseline();
  TempDir dir;
  copy_folder(b.inputs.path(), dir.path());
  ::setenv("KESTRIN_WRITE_SEAM", "fail:1", 1);
  const Result r = run_program({KESTRIN_BINARY}, dir.path(), kKeys);
  ::unsetenv("KESTRIN_WRITE_SEAM");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(snapshot_difference(b.outputs, snapshot(dir.path())), "");
}

}  // namespace
}  // namespace kestrin::test
