#include "stats/ranks.h"

#include <algorithm>
#include <functional>
#include <optional>
#include <string>

#include "run/stages.h"
#include "stats/record_scan.h"
#include "stats/size_filter.h"
#include "base/parallel.h"
#include "tables/catalogue.h"
#include "tables/number_stores.h"

namespace kestrin {

CountsBelow::CountsBelow(std::vector<Numeric> counts) : sorted_(std::move(counts)) {
  std::sort(sorted_.begin(), sorted_.end(), [](const Numeric& a, const Numeric& b) { return a < b; });
}

std::int64_t CountsBelow::below(const Numeric& count) const {
  const auto first_not_below =
      std::lower_bound(sorted_.begin(), sorted_.end(), count, [](const Numeric& a, const Numeric& b) { return a < b; });
  return first_not_below - sorted_.begin();
}

namespace {

// The counts of words.dbf, resolved at the first name found there, as the
// seek's reads would meet them.
struct WordCounts {
  FieldRef fractional, patents, whole_count;
  explicit WordCounts(Table& words)
      : fractional(words.number_ref("FWORDCOUNT", "FIELDGET")),
        patents(words.number_ref("PATCOUNT", "FIELDGET")),
        whole_count(words.number_ref("WORDCOUNT", "FIELDGET")) {}
};

// Every location takes the counts of the words.dbf record its name finds,
// some tens of thousands of locations at a time: the names are looked up
// on the machine's cores, the counts stored in record order (stores of 0
// up to the first name looked up and up to the first found, so that a
// report there finds the stores before it made).
void fill_counts(Run& run) {
  constexpr std::uint32_t kBatch = 65536;
  WorkAreas& areas = run.areas;
  areas.select(2);
  areas.use(tables::kWords);
  areas.create_index("word", "word");
  Table* words = areas.table(2);
  run.summary.words = words ? words->reccount() : 0;
  areas.select(1);
  Table& locations = areas.in_use("DBGOTOP");
  const std::uint32_t n = locations.reccount();
  const FieldRef word = locations.field_ref("WORD", "FIELDGET");
  const FieldRef stored[3] = {locations.field_ref("WORDCOUNT", "FIELDPUT"),
                              locations.field_ref("PATCOUNT", "FIELDPUT"), locations.field_ref("IWORDC", "FIELDPUT")};
  const auto length = static_cast<std::size_t>(locations.file().record_length());
  std::optional<WordCounts> counts;
  std::uint64_t matched = 0;
  std::vector<std::string> names;
  std::vector<std::uint32_t> records, found;
  std::vector<std::string_view> sought;
  std::vector<std::size_t> at;
  std::vector<Numeric> values;
  for (std::uint32_t begin = 1; begin <= n; begin += std::min(kBatch, n - begin + 1)) {
    const std::uint32_t size = std::min(kBatch, n - begin + 1);
    // The trimmed names, in record order.
    names.resize(size);
    records.resize(size);
    for (std::uint32_t k = 0; k < size; ++k) {
      records[k] = begin + k;
      names[k] = trim(locations.record(begin + k).text(word));
    }
    found.assign(size, 0);
    const auto store = [&](std::size_t from, std::size_t to, const std::function<void(std::size_t, Numeric*)>& of) {
      store_numbers(locations, stored, std::span(records).subspan(from, to - from),
                    [&](std::size_t k, Numeric* out) { of(from + k, out); }, "FIELDPUT");
    };
    const auto zeros = [](std::size_t, Numeric* out) { out[0] = out[1] = out[2] = whole(0); };
    // An empty name would match whichever name sorts first: it matches none.
    std::size_t first = 0;
    while (first < size && names[first].empty()) ++first;
    std::size_t done = 0;  // records of the batch stored
    if (first < size) {
      if (words == nullptr) {  // the seek's report of the empty area
        store(0, first, zeros);
        areas.select(2);
        areas.in_use("DBSEEK");
      }
      sought.clear();
      at.clear();
      for (std::size_t k = first; k < size; ++k) {
        if (names[k].empty()) continue;
        sought.push_back(names[k]);
        at.push_back(k);
      }
      const std::vector<std::uint32_t> targets = words->look_up_texts(sought, "DBSEEK");
      const Order* order = words->order();
      // Whether each key found begins with its name, on the cores.
      parallel_for(at.size(), 4096, [&](std::size_t from, std::size_t to) {
        for (std::size_t i = from; i < to; ++i)
          if (targets[i] != 0 && order->matches_text(targets[i], sought[i])) found[at[i]] = targets[i];
      });
    }
    std::size_t first_found = 0;
    while (first_found < size && found[first_found] == 0) ++first_found;
    if (first_found < size) {
      if (!counts) {  // resolved at the first name found, the stores before it made
        store(0, first_found, zeros);
        done = first_found;
        counts.emplace(*words);
      }
      const FieldRef from[3] = {counts->fractional, counts->patents, counts->whole_count};
      // The counts of the records found, read before they are stored.
      values.assign(3 * static_cast<std::size_t>(size), whole(0));
      read_records(
          *words, done, size, [&](std::size_t k) { return found[k]; },
          [&](std::size_t k, const Record& w) {
            for (int i = 0; i < 3; ++i) values[3 * k + i] = w.number(from[i]);
          },
          "FIELDGET");
      store(done, size, [&](std::size_t k, Numeric* out) {
        for (int i = 0; i < 3; ++i) out[i] = values[3 * k + i];
      });
    } else {
      store(0, size, zeros);
    }
    for (std::uint32_t f : found) matched += f != 0;
    // The batch's records are done with: their pages may go.
    locations.file().let_go_of_pages((begin - 1) * length, size * length);
  }
  run.summary.found_in_words = matched;
  locations.go_end();
}

void fill_ranks(Run& run) {
  set_size_filter(run);
  Table& locations = run.areas.in_use("DBGOTOP");
  const std::vector<std::uint32_t> visible = visible_locations(run, locations);
  const FieldRef wordcount = locations.number_ref("WORDCOUNT", "FIELDGET");
  const FieldRef iwordc = locations.number_ref("IWORDC", "FIELDGET");
  const FieldRef ranks[2] = {locations.field_ref("PERCENTILE", "FIELDPUT"), locations.field_ref("IPERC", "FIELDPUT")};
  // The counts read (from the mapped records on the machine's cores), both
  // sets sorted side by side; the ranks worked out and laid out on the
  // cores, stored in record order.
  std::vector<Numeric> counts(visible.size());
  std::vector<Numeric> icounts(visible.size());
  read_records(
      locations, 0, visible.size(), [&](std::size_t k) { return visible[k]; },
      [&](std::size_t k, const Record& here) {
        counts[k] = here.number(wordcount);
        icounts[k] = here.number(iwordc);
      },
      nullptr);
  std::optional<CountsBelow> lower;
  std::optional<CountsBelow> ilower;
  const std::size_t side_by_side = visible.size() >= 16384 ? 1 : 2;  // two threads only for a large set
  parallel_for(2, side_by_side, [&](std::size_t from, std::size_t to) {
    for (std::size_t i = from; i < to; ++i) (i == 0 ? lower : ilower).emplace(i == 0 ? counts : icounts);
  });
  const Numeric vreccount = whole(lower->size());
  const Numeric hundred = whole(100);
  store_numbers(locations, ranks, visible, [&](std::size_t k, Numeric* out) {
    out[0] = whole(lower->below(counts[k])) * hundred / vreccount;
    out[1] = whole(ilower->below(icounts[k])) * hundred / vreccount;
  }, "FIELDPUT");
  leave_at_end(locations, visible);
}

}  // namespace

void counts_and_ranks(Run& run) {
  fill_counts(run);
  fill_ranks(run);
}

}  // namespace kestrin
