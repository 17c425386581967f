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

void fill_counts(Run& run) {
  WorkAreas& areas = run.areas;
  areas.select(2);
  areas.use(tables::kWords);
  areas.create_index("word", "word");
  // Where a seek lands is read in place when words.dbf has the counts as
  // numbers (else the seek and the reads report what is missing).
  Table* words = areas.table(2);
  const int fword = words ? words->field_index("FWORDCOUNT") : -1;
  const int pat = words ? words->field_index("PATCOUNT") : -1;
  const int word = words ? words->field_index("WORDCOUNT") : -1;
  const bool in_place = fword >= 0 && pat >= 0 && word >= 0 && words->is_numeric(fword) && words->is_numeric(pat) &&
                        words->is_numeric(word);
  run.summary.words = words ? words->reccount() : 0;
  std::uint64_t found = 0;
  areas.select(1);
  areas.go_top();
  while (!areas.eof()) {
    const std::string vword = trim(areas.text("WORD"));
    Numeric fvcount = whole(0);
    Numeric pcount = whole(0);
    Numeric ivcount = whole(0);
    // An empty name would match whichever name sorts first: it matches none.
    if (!vword.empty()) {
      const Value key(vword);
      const std::optional<std::uint32_t> target = in_place ? words->seek_target(key) : std::nullopt;
      if (target) {
        if (*target != 0 && words->key_matches(*target, key)) {
          ++found;
          fvcount = words->get_at(*target, fword).number();
          pcount = words->get_at(*target, pat).number();
          ivcount = words->get_at(*target, word).number();
        }
      } else {
        areas.select(2);
        areas.seek(key);
        if (areas.found()) {
          ++found;
          fvcount = areas.num("FWORDCOUNT");
          pcount = areas.num("PATCOUNT");
          ivcount = areas.num("WORDCOUNT");
        }
        areas.select(1);
      }
    }
    areas.set_fields({{"WORDCOUNT", Value(fvcount)}, {"PATCOUNT", Value(pcount)}, {"IWORDC", Value(ivcount)}});
    areas.skip();
  }
  run.summary.found_in_words = found;
}

void fill_ranks(Run& run) {
  WorkAreas& areas = run.areas;
  set_size_filter(run);
  std::vector<Numeric> counts;
  std::vector<Numeric> icounts;
  areas.go_top();
  while (!areas.eof()) {
    counts.push_back(areas.num("WORDCOUNT"));
    icounts.push_back(areas.num("IWORDC"));
    areas.skip();
  }
  const CountsBelow lower(std::move(counts));
  const CountsBelow ilower(std::move(icounts));
  const Numeric vreccount = whole(lower.size());
  const Numeric hundred = whole(100);
  areas.go_top();
  while (!areas.eof()) {
    const Numeric vlower = whole(lower.below(areas.num("WORDCOUNT")));
    const Numeric vilower = whole(ilower.below(areas.num("IWORDC")));
    areas.set_fields(
        {{"PERCENTILE", Value(vlower * hundred / vreccount)}, {"IPERC", Value(vilower * hundred / vreccount)}});
    areas.skip();
  }
}

}  // namespace

void counts_and_ranks(Run& run) {
  fill_counts(run);
  fill_ranks(run);
}

}  // namespace kestrin
