// Number text layout: the field texts every stored number goes through, and
// the default STR forms of the layer lines.
#include <benchmark/benchmark.h>

#include <vector>

#include "base/numeric.h"
#include "bench_folder.h"

namespace kestrin::bench {
namespace {

std::vector<Numeric> decimals(int n, int places) {
  Random rnd(7);
  std::vector<Numeric> v;
  for (int i = 0; i < n; ++i) v.push_back(decimal((rnd.uniform() - 0.3) * 2000, places));
  return v;
}

// N(10,5), as WORDCOUNT and the coordinates are stored.
void FieldTextDecimal(benchmark::State& state) {
  const std::vector<Numeric> values = decimals(4096, 5);
  std::size_t i = 0;
  for (auto _ : state) benchmark::DoNotOptimize(field_text(values[i++ & 4095], 10, 5));
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(FieldTextDecimal);

// N(6), as the matrix cells are stored.
void FieldTextWhole(benchmark::State& state) {
  Random rnd(8);
  std::vector<Numeric> values;
  for (int i = 0; i < 4096; ++i) values.push_back(whole(rnd.below(100000)));
  std::size_t i = 0;
  for (auto _ : state) benchmark::DoNotOptimize(field_text(values[i++ & 4095], 6, 0));
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(FieldTextWhole);

// The same two straight into a record buffer, as the record writers do.
void LayoutToDecimal(benchmark::State& state) {
  const std::vector<Numeric> values = decimals(4096, 5);
  char record[10];
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(layout_to(values[i++ & 4095], 10, 5, record));
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(LayoutToDecimal);

void LayoutToWhole(benchmark::State& state) {
  Random rnd(8);
  std::vector<Numeric> values;
  for (int i = 0; i < 4096; ++i) values.push_back(whole(rnd.below(100000)));
  char record[6];
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(layout_to(values[i++ & 4095], 6, 0, record));
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(LayoutToWhole);

// STR(x, 7, 3) and the default STR(x), as the layer lines lay numbers out.
void StrWidthDecimals(benchmark::State& state) {
  const std::vector<Numeric> values = decimals(4096, 3);
  std::size_t i = 0;
  for (auto _ : state) benchmark::DoNotOptimize(str(values[i++ & 4095], 7, 3));
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(StrWidthDecimals);

void StrDefault(benchmark::State& state) {
  const std::vector<Numeric> values = decimals(4096, 2);
  std::size_t i = 0;
  for (auto _ : state) benchmark::DoNotOptimize(str(values[i++ & 4095]));
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(StrDefault);

// Reading a stored field text back (every num() of a stage).
void ReadField(benchmark::State& state) {
  std::vector<std::string> texts;
  for (const Numeric& x : decimals(4096, 5)) texts.push_back(field_text(x, 10, 5).value_or("**********"));
  std::size_t i = 0;
  for (auto _ : state) benchmark::DoNotOptimize(read_field(texts[i++ & 4095], 10, 5));
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(ReadField);

}  // namespace
}  // namespace kestrin::bench
