#include "stats/ranks.h"

#include <algorithm>
#include <optional>
#include <string>

#include "run/stages.h"
#include "stats/size_filter.h"
#include "tables/catalogue.h"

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

void fill_counts(Run& run) {
  WorkAreas& areas = run.areas;
  areas.select(2);
  areas.use(tables::kWords);
  areas.create_index("word", "word");
  Table* words = areas.table(2);
  run.summary.words = words ? words->reccount() : 0;
  std::uint64_t found = 0;
  std::optional<WordCounts> counts;
  areas.select(1);
  Table& locations = areas.in_use("DBGOTOP");
  const FieldRef word = locations.field_ref("WORD", "FIELDGET");
  const FieldRef wordcount = locations.field_ref("WORDCOUNT", "FIELDPUT");
  const FieldRef patcount = locations.field_ref("PATCOUNT", "FIELDPUT");
  const FieldRef iwordc = locations.field_ref("IWORDC", "FIELDPUT");
  for (locations.go_top(); !locations.eof(); locations.skip()) {
    const std::string_view vword = trim_view(locations.current().text(word));
    Numeric fvcount = whole(0);
    Numeric pcount = whole(0);
    Numeric ivcount = whole(0);
    // An empty name would match whichever name sorts first: it matches none.
    if (!vword.empty()) {
      if (words == nullptr) {  // the seek's report of the empty area
        areas.select(2);
        areas.in_use("DBSEEK");
      }
      const Value key{std::string(vword)};
      const std::uint32_t target = words->look_up(key, "DBSEEK");
      if (target != 0 && words->key_matches(target, key)) {
        ++found;
        if (!counts) counts.emplace(*words);
        const Record w = words->record(target);
        fvcount = w.number(counts->fractional);
        pcount = w.number(counts->patents);
        ivcount = w.number(counts->whole_count);
      }
    }
    locations.store({{wordcount, fvcount}, {patcount, pcount}, {iwordc, ivcount}}, "FIELDPUT");
  }
  run.summary.found_in_words = found;
}

void fill_ranks(Run& run) {
  set_size_filter(run);
  Table& locations = run.areas.in_use("DBGOTOP");
  const std::vector<std::uint32_t> visible = visible_locations(run, locations);
  const FieldRef wordcount = locations.number_ref("WORDCOUNT", "FIELDGET");
  const FieldRef iwordc = locations.number_ref("IWORDC", "FIELDGET");
  const FieldRef percentile = locations.field_ref("PERCENTILE", "FIELDPUT");
  const FieldRef iperc = locations.field_ref("IPERC", "FIELDPUT");
  std::vector<Numeric> counts;
  std::vector<Numeric> icounts;
  for (const std::uint32_t r : visible) {
    const Record here = locations.record(r);
    counts.push_back(here.number(wordcount));
    icounts.push_back(here.number(iwordc));
  }
  const CountsBelow lower(counts);
  const CountsBelow ilower(icounts);
  const Numeric vreccount = whole(lower.size());
  const Numeric hundred = whole(100);
  for (std::size_t k = 0; k < visible.size(); ++k) {
    locations.go_to(visible[k]);
    const Numeric vlower = whole(lower.below(counts[k]));
    const Numeric vilower = whole(ilower.below(icounts[k]));
    locations.store({{percentile, vlower * hundred / vreccount}, {iperc, vilower * hundred / vreccount}}, "FIELDPUT");
  }
  leave_at_end(locations, visible);
}

}  // namespace

void counts_and_ranks(Run& run) {
  fill_counts(run);
  fill_ranks(run);
}

}  // namespace kestrin
