// The table layer under a stage's load: field writes walking a whole table
// (as every statistics stage does) and index builds (city.ntx, tc.ntx).
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "base/numeric.h"
#include "bench_folder.h"
#include "tables/dbf_file.h"

namespace kestrin::bench {
namespace {

// t.dbf: NAME C(40) (made-up place names, many sharing their start),
// TC N(6), SCORE N(7,3); `records` records.
void write_table(const std::filesystem::path& dir, int records) {
  DbfFile::Opened o = DbfFile::create(dir / "t.dbf", {{"NAME", 'C', 40, 0}, {"TC", 'N', 6, 0}, {"SCORE", 'N', 7, 3}});
  if (o.status != OpenStatus::Ok) throw std::runtime_error("cannot create t.dbf");
  Random rnd(11);
  static const char* kParts[] = {"Kal", "Lo", "Min", "Ser", "Tu", "Vra", "Del", "On"};
  std::string record;
  for (int r = 0; r < records; ++r) {
    std::string name;
    for (int k = 0; k < 3; ++k) name += kParts[rnd.below(8)];
    name += ", " + std::string(1, static_cast<char>('A' + rnd.below(26)));
    name.resize(40, ' ');
    record = " " + name + *field_text(whole(rnd.below(60)), 6, 0) + *field_text(whole(0), 7, 3);
    if (o.file->append(record) != 0) throw std::runtime_error("cannot write t.dbf");
  }
}

// A folder holding t.dbf of `records` records, and work areas over it.
struct TableFolder {
  explicit TableFolder(int records) { write_table(dir.path(), records); }
  Folder dir;
  RunHere here{dir.path()};
  WorkAreas& areas = here.run.areas;
};

// Argument: records; every change at once, as in a run.
void FieldWritesOverATable(benchmark::State& state) {
  const int records = static_cast<int>(state.range(0));
  TableFolder folder(records);
  WorkAreas& a = folder.areas;
  double x = 0;
  for (auto _ : state) {
    a.use("t");
    while (!a.eof()) {
      a.set("SCORE", Value(decimal(x, 3)));
      x = x < 900 ? x + 0.125 : 0;
      a.skip();
    }
    a.close_all();
  }
  state.SetItemsProcessed(state.iterations() * records);
}
BENCHMARK(FieldWritesOverATable)->Arg(100000)->Unit(benchmark::kMillisecond);

// Argument: records. The key text as the stages give it. Between builds
// (off the clock) the first record's key changes, so that each build sorts
// anew instead of taking the order the areas kept from the one before.
void CreateIndex(benchmark::State& state, const char* file, const char* key, const char* field, Value a_key,
                 Value b_key) {
  const int records = static_cast<int>(state.range(0));
  TableFolder folder(records);
  WorkAreas& a = folder.areas;
  a.use("t");
  bool b = false;
  for (auto _ : state) {
    state.PauseTiming();
    a.go_to(1);
    a.set(field, b ? b_key : a_key);
    b = !b;
    state.ResumeTiming();
    a.create_index(file, key);
  }
  state.SetItemsProcessed(state.iterations() * records);
}
BENCHMARK_CAPTURE(CreateIndex, city, "city", "name", "NAME", Value("Aa, A"), Value("Zz, Z"))
    ->Arg(300000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(CreateIndex, tc, "tc", "-tc", "TC", Value(whole(1)), Value(whole(2)))
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond);

// Seeks by the whole key and by a start of it, in the built order.
void Seek(benchmark::State& state) {
  const int records = static_cast<int>(state.range(0));
  TableFolder folder(records);
  WorkAreas& a = folder.areas;
  a.use("t");
  a.create_index("city", "name");
  std::vector<Value> probes;
  Random rnd(12);
  for (int i = 0; i < 4096; ++i) {
    a.go_to(static_cast<std::uint32_t>(1 + rnd.below(records)));
    std::string name = trim(a.text("NAME"));
    probes.emplace_back(i % 2 == 0 ? name : name.substr(0, name.size() / 2));
  }
  std::size_t i = 0;
  for (auto _ : state) benchmark::DoNotOptimize(a.seek(probes[i++ & 4095]));
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(Seek)->Arg(300000);

}  // namespace
}  // namespace kestrin::bench
