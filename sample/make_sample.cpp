// kestrin-sample: writes a sample input folder for kestrin.
//   kestrin-sample DIR [--towns N] [--patents N] [--links N] [--geo-extra N] [--seed N] [--town-list FILE]
//                      [--city-place] [--no-coocc]
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <string>

#include "sample/sample_data.h"
#include "tables/numeric.h"

int main(int argc, char** argv) {
  namespace fs = std::filesystem;
  kestrin::sample::Shape shape;
  shape.town_list = KESTRIN_TOWN_LIST;
  std::string dir;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    auto next = [&]() -> std::string {
      if (i + 1 >= argc) throw std::runtime_error(a + " needs a value");
      return argv[++i];
    };
    try {
      if (a == "--towns") shape.towns = static_cast<int>(kestrin::val(next()).value());
      else if (a == "--patents") shape.patents = static_cast<int>(kestrin::val(next()).value());
      else if (a == "--links") shape.links = static_cast<int>(kestrin::val(next()).value());
      else if (a == "--geo-extra") shape.geo_extra = static_cast<int>(kestrin::val(next()).value());
      else if (a == "--seed") shape.seed = static_cast<std::uint64_t>(kestrin::val(next()).value());
      else if (a == "--town-list") shape.town_list = next();
      else if (a == "--city-place") shape.city_is_full_name = false;
      else if (a == "--no-coocc") shape.link_matrix = false;
      else if (a == "--help") {
        std::puts("usage: kestrin-sample DIR [--towns N] [--patents N] [--links N] [--geo-extra N] [--seed N] [--town-list FILE]\n"
                  "       [--city-place] [--no-coocc]");
        return 0;
      } else if (dir.empty() && a[0] != '-') dir = a;
      else throw std::runtime_error("unknown argument " + a);
    } catch (const std::exception& e) {
      std::fprintf(stderr, "kestrin-sample: %s\n", e.what());
      return 2;
    }
  }
  if (dir.empty()) {
    std::fputs("usage: kestrin-sample DIR [options]\n", stderr);
    return 2;
  }
  try {
    fs::create_directories(dir);
    kestrin::sample::Written w = kestrin::sample::write_sample(dir, shape);
    std::printf("%s: %d towns, %d patents, %d links, %d lines in geo.txt\n", dir.c_str(), w.towns, w.patents,
                w.links, w.geo_lines);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "kestrin-sample: %s\n", e.what());
    return 1;
  }
  return 0;
}
