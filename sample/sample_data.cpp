#include "sample/sample_data.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <map>
#include <stdexcept>
#include <vector>

#include "base/numeric.h"
#include "sample/random.h"
#include "tables/dbf_file.h"

namespace kestrin::sample {

namespace fs = std::filesystem;

namespace {

struct Town {
  std::string city;
  std::string state;
  std::string country;
  double lat = 0;
  double lon = 0;
  std::string word() const { return city + (state.empty() ? "" : " " + state) + ", " + country; }
};

// A few states, so that names of the form "City ST, CC" occur.
const std::map<std::string, std::string> kStates = {
    {"New York", "NY"}, {"Chicago", "IL"}, {"Denver", "CO"}, {"Los Angeles", "CA"},
    {"Phoenix", "AZ"},  {"Detroit", "MI"}, {"Anchorage", "AK"}, {"Boise", "ID"},
};

std::vector<Town> read_towns(const fs::path& list) {
  std::ifstream in(list);
  if (!in) throw std::runtime_error("cannot read " + list.string());
  std::vector<Town> towns;
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::vector<std::string> f;
    std::size_t start = 0;
    for (;;) {
      std::size_t tab = line.find('\t', start);
      f.push_back(line.substr(start, tab - start));
      if (tab == std::string::npos) break;
      start = tab + 1;
    }
    if (f.size() != 4) throw std::runtime_error("bad line in " + list.string() + ": " + line);
    Town t{f[0], "", f[1], val(f[2]).value(), val(f[3]).value()};
    if (t.country == "US") {
      auto it = kStates.find(t.city);
      if (it != kStates.end()) t.state = it->second;
    }
    towns.push_back(t);
  }
  return towns;
}

// Made-up towns beyond the list: two-letter country codes, places spread
// over the land-ish latitudes. Every 50th one shares its place with the one
// before and extends its country code (Name, XX and Name, XXA), so that one
// location name is the start of another, as real lists have it.
std::string made_up_place(int i) {
  static const char* kSyllables[] = {"ka", "lo", "min", "ser", "tu", "vra", "del", "on", "bra", "gi", "ro", "shen"};
  std::string city;
  int n = i;
  do {
    city += kSyllables[n % 12];
    n /= 12;
  } while (n > 0);
  city[0] = static_cast<char>(city[0] - 'a' + 'A');
  return city;
}

std::string made_up_country(int i) {
  return std::string(1, static_cast<char>('A' + i % 26)) + static_cast<char>('A' + (i / 26) % 26);
}

Town made_up_town(int i, Random& rnd) {
  Town t;
  bool extends = i % 50 == 49;
  t.city = made_up_place(extends ? i - 1 : i);
  t.country = made_up_country(extends ? i - 1 : i);
  if (extends) t.country += "A";
  t.lat = -55 + 125 * rnd.uniform();
  t.lon = -180 + 360 * rnd.uniform();
  return t;
}

std::string padded(std::string s, int width) {
  s.resize(static_cast<std::size_t>(width), ' ');
  return s;
}

std::string number(const Numeric& v, int width, int decimals) {
  auto text = field_text(v, width, decimals);
  if (!text) throw std::runtime_error("sample number does not fit its field");
  return *text;
}

class TableWriter {
 public:
  TableWriter(const fs::path& path, const std::vector<FieldDef>& fields) : path_(path) {
    DbfFile::Opened o = DbfFile::create(path, fields);
    if (o.status != OpenStatus::Ok) throw std::runtime_error("cannot create " + path.string());
    file_ = std::move(o.file);
  }
  void add(const std::string& record) {
    if (file_->append(record) != 0) throw std::runtime_error("cannot write " + path_.string());
  }

 private:
  fs::path path_;
  std::unique_ptr<DbfFile> file_;
};

struct LinkRow {
  int patent;
  int town;
};

int draw_town(const std::vector<double>& cumulative, double total, Random& rnd) {
  double x = rnd.uniform() * total;
  int town = static_cast<int>(std::lower_bound(cumulative.begin(), cumulative.end(), x) - cumulative.begin());
  return std::min(town, static_cast<int>(cumulative.size()) - 1);
}

// Skewed citations: most patents few, some many.
int citation_count(Random& rnd) { return static_cast<int>(std::floor(std::pow(rnd.uniform(), 3.0) * 60)); }

// Exactly shape.links links, in patent order. Every patent has at least one
// and the rest fall on patents at random (several per patent); every town
// has at least one, so that each is a record of words.dbf, and the rest
// follow Zipf-like sizes 1 / (r + s)^0.9. The shift s flattens the head just
// enough that the largest town expects at most kLargestTown links: its counts
// then fit the location table's fields (EXPECTED N(7,3) and OBSERVED N(7,3)
// stay below 1000 at a percentile level of 25).
constexpr double kLargestTown = 2000;

void exact_links(const Shape& shape, int towns, Random& rnd, std::vector<LinkRow>& links, std::vector<int>& citations) {
  if (shape.patents < 1 || towns < 1 || shape.links < shape.patents || shape.links < towns)
    throw std::runtime_error("links must be at least the number of patents and of towns");
  std::vector<int> per_patent(static_cast<std::size_t>(shape.patents), 1);
  for (int k = shape.patents; k < shape.links; ++k) ++per_patent[static_cast<std::size_t>(rnd.below(shape.patents))];
  for (int p = 0; p < shape.patents; ++p) {
    for (int k = 0; k < per_patent[static_cast<std::size_t>(p)]; ++k) links.push_back({p, -1});
    citations[static_cast<std::size_t>(p)] = citation_count(rnd);
  }
  // One link of every town, on links chosen at random.
  std::vector<std::size_t> slot(links.size());
  for (std::size_t i = 0; i < slot.size(); ++i) slot[i] = i;
  for (int t = 0; t < towns; ++t) {
    std::size_t pick = static_cast<std::size_t>(t) + static_cast<std::size_t>(rnd.below(static_cast<int>(slot.size()) - t));
    std::swap(slot[static_cast<std::size_t>(t)], slot[pick]);
    links[slot[static_cast<std::size_t>(t)]].town = t;
  }
  std::vector<double> cumulative(static_cast<std::size_t>(towns));
  double total = 0;
  for (double shift = 1;; shift *= 2) {
    total = 0;
    for (std::size_t r = 0; r < cumulative.size(); ++r) cumulative[r] = total += 1.0 / std::pow(r + shift, 0.9);
    if (cumulative[0] / total * (shape.links - towns) + 1 <= kLargestTown || shift > 1e9) break;
  }
  for (auto& l : links)
    if (l.town < 0) l.town = draw_town(cumulative, total, rnd);
}

std::string coordinate(double v) { return alltrim(str(decimal(v, 7), 14, 7)); }

}  // namespace

Written write_sample(const fs::path& dir, const Shape& shape) {
  Random rnd(shape.seed);
  std::vector<Town> towns = read_towns(shape.town_list);
  int wanted = shape.towns > 0 ? shape.towns : static_cast<int>(towns.size());
  if (wanted < static_cast<int>(towns.size())) towns.resize(static_cast<std::size_t>(wanted));
  for (int i = static_cast<int>(towns.size()); i < wanted + shape.geo_extra; ++i) towns.push_back(made_up_town(i, rnd));
  // The towns that patents name are a shuffled selection; the rest are
  // geocoded only.
  for (std::size_t i = towns.size(); i > 1; --i) std::swap(towns[i - 1], towns[static_cast<std::size_t>(rnd.below(static_cast<int>(i)))]);
  std::vector<Town> linked(towns.begin(), towns.begin() + wanted);

  std::vector<LinkRow> links;
  std::vector<int> citations(static_cast<std::size_t>(shape.patents));
  if (shape.links > 0) {
    exact_links(shape, static_cast<int>(linked.size()), rnd, links, citations);
  } else {
    // Zipf-like town sizes: the town of rank r has weight 1 / r^0.9.
    std::vector<double> cumulative(linked.size());
    double total = 0;
    for (std::size_t r = 0; r < linked.size(); ++r) cumulative[r] = total += 1.0 / std::pow(r + 1.0, 0.9);
    for (int p = 0; p < shape.patents; ++p) {
      double u = rnd.uniform();
      int count = u < 0.4 ? 1 : u < 0.7 ? 2 : u < 0.9 ? 3 : 4;
      for (int k = 0; k < count; ++k) links.push_back({p, draw_town(cumulative, total, rnd)});
      citations[static_cast<std::size_t>(p)] = citation_count(rnd);
    }
  }
  // Links in the order an earlier tool writes them: by patent, shuffled within.
  std::vector<int> per_patent(static_cast<std::size_t>(shape.patents), 0);
  for (const auto& l : links) ++per_patent[static_cast<std::size_t>(l.patent)];

  auto patnr = [](int p) { return "EP" + alltrim(str(whole(1000001 + p), 7)); };
  // NR as the earlier tools leave it: "n" and the patent's record number.
  auto number_text = [](int p) { return "n" + alltrim(str(whole(p + 1))); };

  TableWriter ti(dir / "ti.dbf", {{"PATNR", 'C', 12, 0}, {"NR", 'C', 8, 0}, {"TC", 'N', 6, 0}, {"PY", 'N', 4, 0}});
  for (int p = 0; p < shape.patents; ++p)
    ti.add(" " + padded(patnr(p), 12) + padded(number_text(p), 8) + number(whole(citations[static_cast<std::size_t>(p)]), 6, 0) +
           number(whole(1990 + rnd.below(30)), 4, 0));

  TableWriter temp2(dir / "temp2.dbf", {{"PATNR", 'C', 12, 0}, {"NR", 'C', 8, 0}, {"CITY", 'C', 40, 0},
                                        {"STATE", 'C', 4, 0}, {"COUNTRY", 'C', 4, 0}});
  for (const auto& l : links) {
    const Town& t = linked[static_cast<std::size_t>(l.town)];
    std::string city = shape.city_is_full_name ? t.word() : t.city;
    temp2.add(" " + padded(patnr(l.patent), 12) + padded(number_text(l.patent), 8) + padded(city, 40) + padded(t.state, 4) +
              padded(t.country, 4));
  }

  // Counts per town, then words.dbf in descending order of links, as the
  // counting tool leaves it.
  struct Count { double fractional = 0; int patents = 0; int links = 0; int last_patent = -1; };
  std::vector<Count> counts(linked.size());
  for (const auto& l : links) {
    Count& c = counts[static_cast<std::size_t>(l.town)];
    c.fractional += 1.0 / per_patent[static_cast<std::size_t>(l.patent)];
    c.links += 1;
    if (c.last_patent != l.patent) c.patents += 1, c.last_patent = l.patent;
  }
  std::vector<int> order;
  for (std::size_t i = 0; i < linked.size(); ++i)
    if (counts[i].links > 0) order.push_back(static_cast<int>(i));
  std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
    return counts[static_cast<std::size_t>(a)].links > counts[static_cast<std::size_t>(b)].links;
  });
  TableWriter words(dir / "words.dbf", {{"WORD", 'C', 80, 0}, {"VARNAME", 'C', 8, 0}, {"FWORDCOUNT", 'N', 10, 5},
                                        {"PATCOUNT", 'N', 6, 0}, {"WORDCOUNT", 'N', 6, 0}});
  for (int i : order) {
    const Count& c = counts[static_cast<std::size_t>(i)];
    words.add(" " + padded(linked[static_cast<std::size_t>(i)].word(), 80) + padded("", 8) +
              number(decimal(c.fractional, 5), 10, 5) + number(whole(c.patents), 6, 0) + number(whole(c.links), 6, 0));
  }

  if (shape.link_matrix) {
    // Weights between towns, by words.dbf record number: the sum over the
    // patents of the products of their link counts in the two towns.
    std::vector<int> record_of(linked.size(), -1);
    for (std::size_t r = 0; r < order.size(); ++r) record_of[static_cast<std::size_t>(order[r])] = static_cast<int>(r);
    std::size_t n = order.size();
    std::vector<std::int64_t> weight(n * n, 0);
    std::size_t first = 0;
    while (first < links.size()) {
      std::size_t last = first;
      std::map<int, int> cells;
      while (last < links.size() && links[last].patent == links[first].patent) ++cells[record_of[static_cast<std::size_t>(links[last++].town)]];
      for (const auto& [i, ci] : cells)
        for (const auto& [j, cj] : cells)
          if (i != j) weight[static_cast<std::size_t>(i) * n + static_cast<std::size_t>(j)] += static_cast<std::int64_t>(ci) * cj;
      first = last;
    }
    std::vector<FieldDef> fields;
    for (std::size_t j = 0; j < n; ++j) fields.push_back({"V" + alltrim(str(whole(static_cast<std::int64_t>(j + 1)))), 'N', 6, 0});
    TableWriter coocc(dir / "coocc.dbf", fields);
    for (std::size_t i = 0; i < n; ++i) {
      std::string record = " ";
      for (std::size_t j = 0; j < n; ++j)
        record += number(whole(i == j ? counts[static_cast<std::size_t>(order[i])].links : weight[i * n + j]), 6, 0);
      coocc.add(record);
    }
  }

  // geo.txt as the geocoder returns it: a header line, then one line per
  // place, names quoted; Israel spelt out; one place it could not find.
  std::ofstream geo(dir / "geo.txt", std::ios::binary);
  if (!geo) throw std::runtime_error("cannot write geo.txt");
  geo << "latitude,longitude,name\n";
  int geo_lines = 1;
  for (std::size_t i = 0; i < towns.size(); ++i) {
    const Town& t = towns[i];
    std::string name = t.country == "IL" ? t.city + ", Israel" : t.word();
    geo << coordinate(t.lat) << ',' << coordinate(t.lon) << ",\"" << name << "\"\n";
    ++geo_lines;
    if (i == towns.size() / 2) {
      geo << "0,0,\"Atlantis, XX\"\n";
      ++geo_lines;
    }
  }
  if (!geo) throw std::runtime_error("cannot write geo.txt");
  return {static_cast<int>(order.size()), shape.patents, static_cast<int>(links.size()), geo_lines};
}

}  // namespace kestrin::sample
