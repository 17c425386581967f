#include "stats/ztest.h"

#include <algorithm>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "stats/link_sums.h"
#include "stats/record_scan.h"
#include "tables/catalogue.h"
#include "tables/dbf_file.h"
#include "tables/number_stores.h"
#include "tables/record.h"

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

// The walk of mark_top_cited in tc.ntx's order, where the marks are not
// set by position (see there).
void mark_walk(WorkAreas& areas, const Numeric& vtop10) {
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
}

// In area 3: the top-cited marks of ti.dbf, then nr.ntx controlling.
// Where ti.dbf is mapped, with no filter or relation, and TC a number
// field that tc.ntx controls, the marks are cleared and set by position,
// with the writes of the walks: the marked records cleared in record
// order (found on the cores), then the records marked in tc.ntx's order,
// the same records and the same writes, each only where its mark differs.
void mark_top_cited(Run& run) {
  WorkAreas& areas = run.areas;
  Table& patents = areas.in_use("DBEVAL");
  const bool by_position = !patents.file().records_in_place().empty() && !patents.has_filter() &&
                           !patents.has_relations() && patents.order() == nullptr;
  if (by_position) {
    for (const std::uint32_t r : records_where(patents, [](const Record& here) { return here.deleted(); }))
      patents.set_deleted_at(r, false, "DBRECALL");
    if (patents.reccount() > 0) patents.go_end();  // where the walk ends
  } else {
    for (patents.go_top(); !patents.eof(); patents.skip()) patents.set_deleted(false, "DBRECALL");
  }
  areas.create_index("tc", "-tc");
  const Numeric vtop10 = top_cited_count(areas.reccount(), run.vperc);
  areas.go_top();
  const int tc = patents.field_index("TC");
  const Order* order = patents.order();
  if (!by_position || order == nullptr || order->key().field != tc || !patents.is_numeric(tc) ||
      order->size() != patents.reccount() || order->size() == 0) {
    {
      // The walk goes through runs of one count, each across the whole table.
      const KeptPages kept(patents.file());
      mark_walk(areas, vtop10);
    }
    areas.create_index("nr", "nr");
    return;
  }
  const FieldRef count = patents.number_ref("TC", "FIELDGET");
  const std::span<const std::uint32_t> records = order->records();
  // The marks as they are now, found on the cores: only the marking below
  // changes them, and it comes back to one record at most (the last of the
  // first VTOP10), whose mark it reads from the file again. Then the pages
  // are let go of, so that the first write to each faults it in writable
  // (see tables/number_stores.h).
  std::vector<std::uint8_t> marked(static_cast<std::size_t>(patents.reccount()) + 1, 0);
  for (const std::uint32_t r : records_where(patents, [](const Record& here) { return here.deleted(); }))
    marked[r] = 1;
  patents.file().let_go_of_pages(
      0, static_cast<std::size_t>(patents.reccount()) * static_cast<std::size_t>(patents.file().record_length()));
  // The marks go through runs of one count, each across the whole table:
  // its pages are kept until the last one is written.
  std::optional<KeptPages> kept(std::in_place, patents.file());
  const auto mark = [&](std::size_t p, bool again) {
    const std::uint32_t r = records[p];
    if (again ? !patents.deleted_at(r) : !marked[r]) patents.set_deleted_at(r, true, "DBDELETE");
  };
  // The first VTOP10 in the order, then back to the last one reached (the
  // first, when none was), and every record from there on with its TC.
  std::size_t p = 0;
  for (Numeric n = whole(1); n <= vtop10 && p < records.size(); n = n + whole(1)) mark(p++, false);
  const std::size_t reached = p;
  if (p > 0) --p;
  const Numeric vtc = patents.record(records[p]).number(count);
  for (; p < records.size() && patents.record(records[p]).number(count) == vtc; ++p) mark(p, p < reached);
  kept.reset();
  if (p < records.size())
    patents.go_to(records[p]);
  else
    patents.go_end();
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

// In area 1, every location: citation sum, observed and expected counts,
// the links' sums gathered in one pass (stats/link_sums.h). Tells the
// summary how many links matched a location and whether NR of the links is
// blank. The locations are taken in batches in record order (the walk's, as
// geo.dbf is open with no order, filter or relation): their runs found and
// their numbers laid out on the machine's cores, then stored record after
// record; the stores before the first run found are made before the links
// are summed there, with that sum's reports.
void sum_links(Run& run, const PassFields& f) {
  constexpr std::uint32_t kBatch = 16384;
  WorkAreas& areas = run.areas;
  LinkSums sums(areas);
  areas.select(1);
  Table& locations = areas.in_use("DBGOTOP");
  if (locations.order() != nullptr || locations.has_filter() || locations.has_relations())
    throw std::logic_error("the link sums walk geo.dbf in record order");
  const FieldRef word = locations.field_ref("WORD", "FIELDGET");
  const FieldRef count = locations.number_ref(f.count, "FIELDGET");
  const FieldRef stored[3] = {locations.field_ref(f.sum, "FIELDPUT"), locations.field_ref(f.observed, "FIELDPUT"),
                              locations.field_ref(f.expected, "FIELDPUT")};
  const Numeric hundred = whole(100);
  const std::uint32_t n = locations.reccount();
  const bool at_once = sums.finds_at_once();
  // Each location's WORD without its trailing blanks: a view of the mapped
  // record (no copy made on the cores, where each would be a heap block
  // one thread makes and another frees), else of its copy.
  std::vector<std::string_view> names;
  std::vector<std::string> copies;
  std::vector<std::uint32_t> records;
  std::vector<std::uint32_t> runs;
  std::vector<LinkSum> found;
  std::vector<Numeric> expected;
  locations.go_top();
  for (std::uint32_t begin = 1; begin <= n; begin += std::min(kBatch, n - begin + 1)) {
    const std::uint32_t size = std::min(kBatch, n - begin + 1);
    names.resize(size);
    records.resize(size);
    expected.resize(size);
    for (std::uint32_t k = 0; k < size; ++k) records[k] = begin + k;
    // The names and the expected counts, read from the mapped records on the cores.
    const bool mapped = !locations.file().records_in_place().empty();
    if (!mapped) copies.resize(size);
    read_records(
        locations, 0, size, [&](std::size_t k) { return records[k]; },
        [&](std::size_t k, const Record& here) {
          const std::string_view name = trim_view(here.text(word));
          names[k] = mapped ? name : std::string_view(copies[k].assign(name));
          expected[k] = here.number(count) * run.vperc / hundred;
        },
        nullptr);  // as the names' reads check
    if (mapped) locations.require_intact("FIELDGET");
    if (at_once) runs = sums.runs_of(names);
    found.resize(size);
    std::size_t done = 0;  // records of the batch stored
    const auto store = [&](std::size_t to) {
      store_numbers(locations, stored, std::span(records).subspan(done, to - done),
                    [&](std::size_t k, Numeric* out) {
                      const std::size_t at = done + k;
                      out[0] = found[at].tc;
                      out[1] = found[at].observed;
                      out[2] = expected[at];
                    },
                    "FIELDPUT");
      done = to;
    };
    for (std::size_t k = 0; k < size; ++k) {
      if (!at_once) store(k);  // each seek after the stores before it
      const std::uint32_t r = at_once ? runs[k] : sums.run_of(names[k]);
      if (r != LinkSums::kNone && !sums.summed()) store(k);
      found[k] = sums.of_run(r);
    }
    store(size);
  }
  if (n > 0) locations.go_end();
  run.summary.matched_links = sums.matched_links();
  run.summary.links_nr_blank = sums.numbers_blank();
}

// The walk of score_locations one record after another, where geo.dbf's
// records are not mapped or ZSCORE is not a number field.
void score_walk(Run& run, Table& locations, const FieldRef& count, const FieldRef& observed,
                const FieldRef& expected, const FieldRef& zscore) {
  for (locations.go_top(); !locations.eof(); locations.skip()) {
    const Record here = locations.current();
    const ZTest t = z_test(here.number(count), here.number(observed), here.number(expected));
    switch (t.outcome) {
      case ZTest::Outcome::NoCount:
        locations.set_deleted(true, "DBDELETE");
        break;
      case ZTest::Outcome::Degenerate:
        run.out.set_echo(true);
        run.console.clear();
        locations.set_deleted(true, "DBDELETE");
        break;
      case ZTest::Outcome::Score:
        locations.put(zscore.index, t.z, "FIELDPUT");
        break;
    }
  }
}

// In area 1, every location: the z-score, or the deletion mark. The walk
// goes in record order (geo.dbf has no order, filter or relation here) and
// changes only the record it is on, so a batch of records is read, tested
// and its scores laid out on the machine's cores first; then, record after
// record, the mark is set (the console cleared first at a degenerate one)
// or the score written, as the walk does there. A score too wide for its
// field is put by the walk's own path, with its report.
void score_locations(Run& run, const PassFields& f) {
  constexpr std::uint32_t kBatch = 16384;
  Table& locations = run.areas.in_use("DBGOTOP");
  const FieldRef count = locations.number_ref(f.count, "FIELDGET");
  const FieldRef observed = locations.number_ref(f.observed, "FIELDGET");
  const FieldRef expected = locations.number_ref(f.expected, "FIELDGET");
  const FieldRef zscore = locations.field_ref(f.zscore, "FIELDPUT");
  if (locations.file().records_in_place().empty() || !zscore.numeric()) {
    score_walk(run, locations, count, observed, expected, zscore);
    return;
  }
  const std::uint32_t n = locations.reccount();
  const auto length = static_cast<std::size_t>(locations.file().record_length());
  const auto width = static_cast<std::size_t>(zscore.width);
  std::vector<ZTest> tests(kBatch);
  std::vector<std::uint8_t> marked(kBatch);
  std::vector<std::uint8_t> fits(kBatch);
  std::vector<char> laid(kBatch * width);
  locations.go_top();
  for (std::uint32_t begin = 1; begin <= n; begin += std::min(kBatch, n - begin + 1)) {
    const std::uint32_t size = std::min(kBatch, n - begin + 1);
    read_records(
        locations, 0, size, [&](std::size_t k) { return begin + static_cast<std::uint32_t>(k); },
        [&](std::size_t k, const Record& here) {
          tests[k] = z_test(here.number(count), here.number(observed), here.number(expected));
          marked[k] = here.deleted() ? 1 : 0;
          fits[k] = tests[k].outcome == ZTest::Outcome::Score &&
                    layout_to(tests[k].z, zscore.width, zscore.decimals, laid.data() + k * width);
        },
        nullptr);  // as the walk's reads check
    // The reads mapped the pages for reading; let go of, each is faulted
    // in writable at its first write (see tables/number_stores.h).
    locations.file().let_go_of_pages((begin - std::size_t{1}) * length, size * length);
    for (std::uint32_t k = 0; k < size; ++k) {
      const std::uint32_t r = begin + k;
      switch (tests[k].outcome) {
        case ZTest::Outcome::Degenerate:
          run.out.set_echo(true);
          run.console.clear();
          [[fallthrough]];
        case ZTest::Outcome::NoCount:
          if (!marked[k]) locations.set_deleted_at(r, true, "DBDELETE");
          break;
        case ZTest::Outcome::Score:
          if (fits[k]) {
            locations.write_span_at(r, zscore.offset, std::string_view(laid.data() + k * width, width), "FIELDPUT");
          } else {
            locations.go_to(r);
            locations.put(zscore.index, tests[k].z, "FIELDPUT");
          }
          break;
      }
    }
  }
  if (n > 0) locations.go_end();  // where the walk ends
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
