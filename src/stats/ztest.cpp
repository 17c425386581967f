#include "stats/ztest.h"

#include <optional>
#include <set>
#include <string>

#include "stats/link_sums.h"
#include "tables/catalogue.h"
#include "tables/text_compare.h"

namespace kestrin {

namespace {

struct PassFields {
  const char* count;
  const char* sum;
  const char* observed;
  const char* expected;
  const char* zscore;
};

const PassFields& fields_of(Pass pass) {
  static const PassFields fractional{"WORDCOUNT", "TC", "OBSERVED", "EXPECTED", "ZSCORE"};
  static const PassFields whole_counts{"IWORDC", "ITC", "IOBS", "IEXP", "IZSCORE"};
  return pass == Pass::Fractional ? fractional : whole_counts;
}

void open_tables(WorkAreas& areas) {
  areas.select(1);
  areas.use(tables::kGeo);
  areas.select(2);
  areas.use(tables::kTemp2);
  areas.create_index("city", "city");
  areas.go_top();
  areas.select(3);
  areas.use(tables::kTi);
}

// In area 3: the top-cited marks of ti.dbf, then nr.ntx controlling.
void mark_top_cited(Run& run) {
  WorkAreas& areas = run.areas;
  areas.eval([&areas] { areas.recall(); });
  areas.create_index("tc", "-tc");
  const Numeric vtop10 = top_cited_count(areas.reccount(), run.vperc);
  areas.go_top();
  for (Numeric n = whole(1); n <= vtop10 && !areas.eof(); n = n + whole(1)) {
    areas.del();
    areas.skip();
  }
  areas.skip(-1);
  const Numeric vtc = areas.num("TC");
  while (areas.num("TC") == vtc && !areas.eof()) {
    areas.del();
    areas.skip();
  }
  areas.create_index("nr", "nr");
}

// Whether NR of ti.dbf (area 3, nr.ntx controlling as built) is blank in
// every record: the first and the last key in NR order are blanks.
bool patent_numbers_blank(WorkAreas& areas) {
  const Table* patents = areas.table(3);
  const Order* order = patents ? patents->order() : nullptr;
  if (order == nullptr || order->key().numeric || order->size() == 0) return false;
  const auto blank = [](std::string_view key) { return key.find_first_not_of(' ') == std::string_view::npos; };
  return blank(order->key_at(0)) && blank(order->key_at(static_cast<std::uint32_t>(order->size() - 1)));
}

// What the summary counts of the walk: the links visited, each name's once.
struct Walked {
  std::set<std::string> names;
  std::uint64_t links = 0;
};

// In area 1, every location: citation sum, observed and expected counts,
// by a seek and a walk per location.
std::uint64_t sum_links_by_walks(Run& run, const PassFields& f) {
  WorkAreas& areas = run.areas;
  Walked walked;
  areas.select(1);
  areas.go_top();
  while (!areas.eof()) {
    const std::string vword = trim(areas.text("WORD"));
    Numeric vtc = whole(0);
    Numeric vobserved = whole(0);
    const bool first_time = walked.names.insert(vword).second;
    areas.select(2);
    areas.seek(Value(vword));
    while (!areas.eof() && text_exact(vword, trim(areas.text("CITY")))) {
      if (first_time) ++walked.links;
      const std::string vnr = areas.text("NR");
      areas.select(3);
      areas.seek(Value(vnr));
      vtc = vtc + areas.num("TC");
      if (areas.deleted()) vobserved = vobserved + whole(1);
      areas.select(2);
      areas.skip();
    }
    areas.select(1);
    const Numeric vexpected = areas.num(f.count) * run.vperc / whole(100);
    areas.set_fields({{f.sum, Value(vtc)}, {f.observed, Value(vobserved)}, {f.expected, Value(vexpected)}});
    areas.skip();
  }
  return walked.links;
}

// In area 1, every location: citation sum, observed and expected counts,
// the links' sums gathered in one pass where the tables allow it. Tells the
// summary how many links matched a location and whether NR of the links is
// blank (where the one pass read them all).
void sum_links(Run& run, const PassFields& f) {
  WorkAreas& areas = run.areas;
  std::optional<LinkSums> sums = LinkSums::gather(areas);
  if (!sums) {
    run.summary.matched_links = sum_links_by_walks(run, f);
    return;
  }
  areas.select(1);
  areas.go_top();
  while (!areas.eof()) {
    const LinkSum s = sums->of(areas, trim_view(areas.text_view("WORD")));
    const Numeric vexpected = areas.num(f.count) * run.vperc / whole(100);
    areas.set_fields({{f.sum, Value(s.tc)}, {f.observed, Value(s.observed)}, {f.expected, Value(vexpected)}});
    areas.skip();
  }
  run.summary.matched_links = sums->matched_links();
  run.summary.links_nr_blank = sums->numbers_blank();
}

// In area 1, every location: the z-score, or the deletion mark.
void score_locations(Run& run, const PassFields& f) {
  WorkAreas& areas = run.areas;
  areas.go_top();
  while (!areas.eof()) {
    const ZTest t = z_test(areas.num(f.count), areas.num(f.observed), areas.num(f.expected));
    switch (t.outcome) {
      case ZTest::Outcome::NoCount:
        areas.del();
        break;
      case ZTest::Outcome::Degenerate:
        run.out.set_echo(true);
        run.console.clear();
        if (!areas.deleted()) areas.del();
        break;
      case ZTest::Outcome::Score:
        areas.set(f.zscore, t.z);
        break;
    }
    areas.skip();
  }
}

}  // namespace

Numeric top_cited_count(std::uint32_t reccount, const Numeric& vperc) {
  return round0(whole(reccount) * vperc / whole(100));
}

ZTest z_test(const Numeric& n, const Numeric& observed, const Numeric& expected) {
  ZTest t;
  if (!(n > whole(0))) return t;
  const Numeric phat1 = observed / n;
  const Numeric phat2 = expected / n;
  const Numeric phat = (n * phat1 + n * phat2) / (whole(2) * n);
  if (phat >= whole(1) || phat == whole(0)) {
    t.outcome = ZTest::Outcome::Degenerate;
    return t;
  }
  t.outcome = ZTest::Outcome::Score;
  t.z = (phat1 - phat2) / sqrt(phat * (whole(1) - phat) * (whole(2) / n));
  return t;
}

void ztest_pass(Run& run, Pass pass) {
  const PassFields& f = fields_of(pass);
  WorkAreas& areas = run.areas;
  open_tables(areas);
  mark_top_cited(run);
  if (pass == Pass::Fractional) {  // the summary's figures: the second pass reads the same
    run.summary.patents = areas.table(3) ? areas.table(3)->reccount() : 0;
    run.summary.links = areas.table(2) ? areas.table(2)->reccount() : 0;
    run.summary.patents_nr_blank = patent_numbers_blank(areas);
  }
  sum_links(run, f);
  score_locations(run, f);
}

}  // namespace kestrin
