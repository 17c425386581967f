// A run killed (SIGKILL) at many points loses nothing: after each kill every
// input table is still a table the outside reader (Perl XBase) opens with
// all its records, each record as it was before the run or as the run
// leaves it, coocc.dbf is there only complete, and a new run in the same
// folder leaves every file byte for byte as an uninterrupted run does.
//
// The folder is a sample of a few hundred towns and a couple of thousand
// patents whose links are generated (answer y), so that every stage runs.
// The kill points are writes of the run, numbered by the write seam: an
// uninterrupted run under KESTRIN_WRITE_SEAM=count lists its writes as
// stretches of writes to one file (about sixty); each stretch gets a kill
// just before one of its writes (its first, its last or its middle one, in
// turn), long stretches one in the middle too. The points are grouped by
// the stage they fall in, one test each.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "e2e/seam_runs.h"
#include "support/small_inputs.h"
#include "support/test_support.h"

namespace kestrin::test {
namespace {

namespace fs = std::filesystem;

const int kTowns = 150;
const int kPatents = 1500;
const int kKilled = 128 + SIGKILL;
const char* const kInputTables[] = {"ti.dbf", "temp2.dbf", "words.dbf"};

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// A record as Perl XBase lists it, without its deletion flag (the z-test
// marks patents; the run clears the marks again).
std::string without_flag(const std::string& row) {
  std::size_t bar = row.find('|');
  return bar == std::string::npos ? std::string() : row.substr(bar + 1);
}

// Cells of a row of coocc.dbf, flag dropped.
std::vector<std::string> cells(const std::string& row) {
  std::vector<std::string> c;
  std::string rest = without_flag(row);
  std::size_t from = 0;
  for (;;) {
    std::size_t bar = rest.find('|', from);
    c.push_back(rest.substr(from, bar == std::string::npos ? std::string::npos : bar - from));
    if (bar == std::string::npos) return c;
    from = bar + 1;
  }
}

// The two folders: a sample whose links the run generates, and the small
// inputs with a link matrix left by another program (an input table too,
// whose diagonal the run sets to 0).
struct Case {
  const char* keys;
  bool generate;
};
const Case kGenerated{"\r\ry", true};  // default parameters; generate the links
const Case kGiven{"\r\r", false};

// The uninterrupted run, made once for each case: its inputs, what it
// leaves, its writes, and the records of the input tables before and after.
struct Baseline {
  Case c;
  TempDir inputs;
  TempDir io;
  Snapshot outputs;
  std::vector<WriteStretch> log;
  std::vector<std::string> tables{std::begin(kInputTables), std::end(kInputTables)};
  std::map<std::string, std::vector<std::string>> before, after;  // rows without flags
  std::vector<std::string> coocc_after;
  // A generated coocc.dbf may appear only complete, after the first write
  // of the generation (to matrix.dbf); it must be there once the export has
  // begun to write its spool.
  std::uint64_t generation_start = 0, export_spool = 0;

  explicit Baseline(const Case& which) : c(which) {
    if (c.generate) {
      write_sample_folder(inputs.path(), kTowns, kPatents);
    } else {
      write_inputs(inputs.path());
      write_link_matrix(inputs.path());
      tables.push_back("coocc.dbf");
    }
    for (const auto& t : tables)
      for (const auto& row : lines_of(perl_dbf_rows(inputs / t))) before[t].push_back(without_flag(row));

    TempDir plain, counted;
    copy_folder(inputs.path(), plain.path());
    copy_folder(inputs.path(), counted.path());
    Ran r = run_kestrin(plain.path(), io.path(), c.keys);
    if (r.status != 0) throw std::runtime_error("the uninterrupted run failed: " + r.err);
    outputs = snapshot(plain.path());
    Ran n = run_kestrin(counted.path(), io.path(), c.keys, "count");
    if (n.status != 0) throw std::runtime_error("the counted run failed: " + n.err);
    if (!snapshot_difference(outputs, snapshot(counted.path())).empty())
      throw std::runtime_error("counting the writes changed what the run leaves");
    log = write_log(n.err);

    for (const auto& t : tables)
      for (const auto& row : lines_of(perl_dbf_rows(plain / t))) after[t].push_back(without_flag(row));
    if (!c.generate) return;
    coocc_after = lines_of(perl_dbf_rows(plain / "coocc.dbf"));
    auto matrix = stretches_of(log, "matrix.dbf"), spool = stretches_of(log, "temp.txt");
    if (matrix.empty() || spool.empty()) throw std::runtime_error("no generation or no export in the run");
    generation_start = matrix.front().first;
    export_spool = spool.front().first;
  }
};

Baseline& baseline(const Case& c = kGenerated) {
  static std::unique_ptr<Baseline> generated, given;
  std::unique_ptr<Baseline>& b = c.generate ? generated : given;
  if (!b) b = std::make_unique<Baseline>(c);
  return *b;
}

// The stages of a run, each from the first write to its first file on.
struct Stage {
  const char* name;
  const char* first_file;  // nullptr: from the first write of the run
};
const Stage kStages[] = {
    {"GeocoderAndNumbering", nullptr},      // geo2.txt; NR and VARNAME rewritten; indexes
    {"Matrices", "matrix.dbf"},             // matrix.dbf, cooccnew.dbf, the rename, the diagonal
    {"ExportAndLocations", "temp.txt"},     // coocc.txt, temp.dbf, geo2.dbf, geo.dbf
    {"CountsAndPercentileLayers", "word.ntx"},
    {"ZTests", "city.ntx"},                 // top-cited marks, sums, scores, ztest.txt, iztest.txt
    {"NetworkAndAppends", "network.txt"},   // network.txt and its append to the four layers
};
constexpr int kStageCount = sizeof kStages / sizeof kStages[0];

struct KillPoint {
  std::uint64_t write;
  std::string where;  // for messages: "ti.dbf, write 5 of 3001 in a row"
};

// The kill points of one stage of a generating run (all when stage < 0),
// from every `stride`-th stretch.
std::vector<KillPoint> kill_points(const std::vector<WriteStretch>& log, int stage, std::size_t stride = 1) {
  std::vector<std::uint64_t> starts;
  for (const Stage& s : kStages) {
    std::uint64_t at = 1;
    if (s.first_file != nullptr) {
      auto found = stretches_of(log, s.first_file);
      if (found.empty() && stage >= 0) throw std::runtime_error(std::string("the run never writes ") + s.first_file);
      if (!found.empty()) at = found.front().first;
    }
    starts.push_back(at);
  }
  std::vector<KillPoint> points;
  for (std::size_t j = 0; j < log.size(); j += stride) {
    const WriteStretch& s = log[j];
    const std::size_t i = j / stride;
    // One point a stretch, in turn before its first, its last and its
    // middle write; long stretches also get the middle, and the writes
    // around the rename of cooccnew.dbf are points too.
    std::vector<std::uint64_t> offsets{i % 3 == 0 ? 0 : i % 3 == 1 ? s.count - 1 : s.count / 2};
    if (s.count >= 1000) offsets.push_back(s.count / 2);
    if (s.file == "cooccnew.dbf") offsets.push_back(s.count - 1);
    if (s.file == "coocc.dbf") offsets.push_back(0);
    std::sort(offsets.begin(), offsets.end());
    offsets.erase(std::unique(offsets.begin(), offsets.end()), offsets.end());
    for (std::uint64_t k : offsets) {
      const std::uint64_t w = s.first + k;
      int in = 0;
      while (in + 1 < kStageCount && w >= starts[static_cast<std::size_t>(in + 1)]) ++in;
      if (stage >= 0 && in != stage) continue;
      points.push_back({w, s.file + ", write " + std::to_string(k + 1) + " of " + std::to_string(s.count) +
                               " in a row"});
    }
  }
  std::sort(points.begin(), points.end(), [](const KillPoint& a, const KillPoint& b) { return a.write < b.write; });
  return points;
}

// What one kill and the rerun after it show; empty when all is well.
std::string kill_and_rerun(const Baseline& b, const KillPoint& p) {
  TempDir dir, io;
  copy_folder(b.inputs.path(), dir.path());
  std::string problems;
  auto problem = [&problems](const std::string& text) { problems += "\n  " + text; };

  Ran killed = run_kestrin(dir.path(), io.path(), b.c.keys, "kill:" + std::to_string(p.write));
  if (killed.status != kKilled) problem("not killed: exit status " + std::to_string(killed.status));

  for (const auto& t : b.tables) {
    std::vector<std::string> rows;
    try {
      rows = lines_of(perl_dbf_rows(dir / t));
    } catch (const std::exception& e) {
      problem(t + " unreadable: " + e.what());
      continue;
    }
    const auto& before = b.before.at(t);
    const auto& after = b.after.at(t);
    if (rows.size() != before.size()) {
      problem(t + " has " + std::to_string(rows.size()) + " records, not " +
              std::to_string(before.size()));
      continue;
    }
    for (std::size_t i = 0; i < rows.size(); ++i) {
      std::string r = without_flag(rows[i]);
      if (r != before[i] && r != after[i]) {
        problem(t + " record " + std::to_string(i + 1) + " is neither as before nor as after: " + r);
        break;
      }
    }
  }

  const bool coocc = b.c.generate && fs::exists(dir / "coocc.dbf");
  if (coocc && p.write <= b.generation_start) problem("coocc.dbf before the generation");
  if (b.c.generate && !coocc && p.write > b.export_spool) problem("no coocc.dbf in the export");
  if (coocc) {
    std::vector<std::string> rows;
    try {
      rows = lines_of(perl_dbf_rows(dir / "coocc.dbf"));
    } catch (const std::exception& e) {
      problem(std::string("coocc.dbf unreadable: ") + e.what());
    }
    if (rows.size() != b.coocc_after.size()) {
      problem("coocc.dbf has " + std::to_string(rows.size()) + " records, not " +
              std::to_string(b.coocc_after.size()));
    } else {
      // Complete: every cell as the run leaves it, the diagonal blank (not
      // yet set to 0) or 0.
      for (std::size_t i = 0; i < rows.size(); ++i) {
        std::vector<std::string> got = cells(rows[i]), want = cells(b.coocc_after[i]);
        if (i < got.size() && (got[i].empty() || got[i] == "0")) got[i] = want.size() > i ? want[i] : "";
        if (got != want) {
          problem("coocc.dbf record " + std::to_string(i + 1) + " differs");
          break;
        }
      }
    }
  }

  // The layer files appear whole and take network.txt whole or not at all.
  std::string half = half_appended_layers(dir.path(), b.outputs);
  if (!half.empty()) problem("half-written layer files:" + half);

  Ran rerun = run_kestrin(dir.path(), io.path(), b.c.keys, "", "rerun");
  if (rerun.status != 0) problem("the rerun failed (" + std::to_string(rerun.status) + "): " + rerun.err);
  std::string d = snapshot_difference(b.outputs, snapshot(dir.path()));
  if (!d.empty()) problem("after the rerun:" + d);
  return problems;
}

TEST(KillPoints, AtLeastFiftySpreadOverEveryStage) {
  const Baseline& b = baseline();
  std::size_t total = 0;
  for (int s = 0; s < kStageCount; ++s) {
    std::size_t n = kill_points(b.log, s).size();
    EXPECT_GE(n, 3u) << kStages[s].name;
    total += n;
  }
  RecordProperty("kill_points", static_cast<int>(total));
  EXPECT_GE(total, 50u);
  EXPECT_EQ(total, kill_points(b.log, -1).size());
  // The link matrix is built as cooccnew.dbf and renamed: its last write
  // and the first write to coocc.dbf after the rename are kill points.
  std::set<std::uint64_t> writes;
  for (const auto& p : kill_points(b.log, -1)) writes.insert(p.write);
  auto building = stretches_of(b.log, "cooccnew.dbf"), built = stretches_of(b.log, "coocc.dbf");
  ASSERT_FALSE(building.empty());
  ASSERT_FALSE(built.empty());
  EXPECT_TRUE(writes.count(building.back().last()));
  EXPECT_TRUE(writes.count(built.front().first));
  EXPECT_LT(building.back().last(), built.front().first);
}

class KilledInStage : public ::testing::TestWithParam<int> {};

TEST_P(KilledInStage, TablesStayReadableAndARerunLeavesTheSameFiles) {
  const Baseline& b = baseline();
  for (const KillPoint& p : kill_points(b.log, GetParam())) {
    std::string problems = kill_and_rerun(b, p);
    EXPECT_TRUE(problems.empty()) << "killed before write " << p.write << " (" << p.where << "):" << problems;
  }
}

INSTANTIATE_TEST_SUITE_P(Run, KilledInStage, ::testing::Range(0, kStageCount),
                         [](const auto& info) { return std::string(kStages[info.param].name); });

// A link matrix left by another program is an input table like the others:
// killed anywhere, it still holds every record, each cell as given or with
// the diagonal set to 0.
TEST(KilledWithAGivenLinkMatrix, TablesStayReadableAndARerunLeavesTheSameFiles) {
  const Baseline& b = baseline(kGiven);
  std::vector<KillPoint> points = kill_points(b.log, -1, 3);
  EXPECT_GE(points.size(), 10u);
  for (const KillPoint& p : points) {
    std::string problems = kill_and_rerun(b, p);
    EXPECT_TRUE(problems.empty()) << "killed before write " << p.write << " (" << p.where << "):" << problems;
  }
}

}  // namespace
}  // namespace kestrin::test
