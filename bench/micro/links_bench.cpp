// The link weights (the sparse product of the occurrence matrix with itself)
// and the network scan over a generated folder with its link matrix.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <map>

#include "bench_folder.h"
#include "links/link_weights.h"
#include "run/stages.h"
#include "sample/sample_data.h"

namespace kestrin::bench {
namespace {

// Patents with one to six distinct locations each, the first locations far
// more often than the rest, as the sample towns are.
Occurrences occurrences(int locations, int patents) {
  Random rnd(21);
  Occurrences occ;
  occ.locations = locations;
  occ.patents.resize(static_cast<std::size_t>(patents));
  for (auto& cells : occ.patents) {
    std::map<int, std::int64_t> counts;
    const int links = 1 + rnd.below(6);
    for (int k = 0; k < links; ++k) {
      const double u = rnd.uniform();
      ++counts[std::min(locations - 1, static_cast<int>(u * u * locations))];
    }
    for (const auto& [location, count] : counts) cells.push_back({location, count});
  }
  return occ;
}

// Arguments: locations, patents.
void LinkWeightsOfTheOccurrences(benchmark::State& state) {
  const Occurrences occ = occurrences(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  for (auto _ : state) {
    LinkWeights w(occ);
    std::size_t cells = 0;
    for (int r = 0; r < w.locations(); ++r) cells += w.row(r).size();
    benchmark::DoNotOptimize(cells);
  }
  state.SetItemsProcessed(state.iterations() * state.range(1));
}
BENCHMARK(LinkWeightsOfTheOccurrences)->Args({2046, 20000})->Args({2046, 40000})->Unit(benchmark::kMillisecond);

// network.txt from a sample folder of `towns` towns with its link matrix,
// the location table built as a run builds it.
void NetworkScan(benchmark::State& state) {
  Folder dir;
  sample::Shape shape;
  shape.towns = static_cast<int>(state.range(0));
  shape.patents = static_cast<int>(state.range(0)) * 10;
  shape.links = shape.patents * 3;
  shape.town_list = KESTRIN_TOWN_LIST;
  sample::write_sample(dir.path(), shape);
  RunHere here(dir.path());
  Run& run = here.run;
  normalise_geocoder(run);
  export_links(run);
  build_locations_first_half(run);
  build_locations_second_half(run);
  run.areas.close_all();
  for (auto _ : state) {
    network_layer(run);
    run.areas.close_all();
  }
  state.SetLabel(std::to_string(std::filesystem::file_size(dir.path() / "network.txt")) + " bytes written");
}
BENCHMARK(NetworkScan)->Arg(1000)->Arg(2046)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kestrin::bench
