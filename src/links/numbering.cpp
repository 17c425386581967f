#include "links/numbering.h"

#include <algorithm>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/bytes.h"
#include "base/numeric.h"

namespace kestrin {

std::string patent_number_text(std::uint32_t recno) { return "n" + ltrim(str(whole(recno))); }

std::string variable_name(std::uint32_t recno) { return "v" + ltrim(str(whole(recno))); }

namespace {

// The PATNR texts met so far, each with the NR it reaches (in the batches,
// that NR laid out to the width of temp2.dbf's NR already: stored by put()
// it gives the same bytes).
struct PatentNumbers {
  std::unordered_map<std::string, std::uint32_t, TextHash, std::equal_to<>> index;
  std::vector<Value> nr;
  static constexpr std::uint32_t kNone = UINT32_MAX;
  std::uint32_t find(std::string_view text) const {
    const auto it = index.find(text);
    return it == index.end() ? kNone : it->second;
  }
};

// Every link's NR := the NR of the first ti.dbf record in PATNR order whose
// PATNR matches the link's (blank when none), as the walk through the
// relation from temp2.dbf into ti.dbf on PATNR sets it: in record order,
// each distinct PATNR looked up once where the relation's seek would land.
// Reports as the relation and the walk make them: PATNR missing in
// temp2.dbf, PATNR sought with the other kind of value, NR missing in
// ti.dbf, NR missing in temp2.dbf or of the other kind; the relation's at
// step 6, the walk's at step 7. Area 2 is current.
//
// Where every field involved is a text, both tables' records are mapped,
// ti.dbf has no filter and temp2.dbf's NR moves nothing, the links go in
// batches: their PATNR texts read from the mapped records (the one of the
// link before tried first, then the ones known), the new ones looked up at
// once (no look-up changes a file), then the NR texts written record after
// record in record order. A batch that meets a file cut short goes the walk's way from its
// first link, so that the report comes where the walk makes it. The pages
// of a batch done are let go of (the peak stays flat in the links).
void number_links(WorkAreas& a, CallStack& stack) {
  constexpr std::uint32_t kBatch = 16384;
  stack.set_line(6);
  Table& links = a.in_use("DBSETRELATION");
  Table& patents = *a.table(1);
  const FieldRef patnr = links.field_ref("PATNR", "DBSETRELATION");
  if (links.reccount() == 0) return;
  // The key of a link as the relation seeks it.
  const auto key = [&](const Record& link) -> Value {
    if (patnr.numeric()) return Value(link.number(patnr));
    return Value(std::string(link.text(patnr)));
  };
  // The relation's first seek, from the link its set leaves current.
  patents.look_up(key(links.current()), "DBSETRELATION");
  stack.set_line(7);
  const FieldRef patent_nr = patents.field_ref("NR", "FIELDGET");
  const FieldRef link_nr = links.field_ref("NR", "FIELDPUT");
  // Where the relation puts ti.dbf for a key: a seek in its order, or
  // without one the record of that number (the end position for a text).
  const auto reached = [&](const Value& k) -> std::uint32_t {
    if (patents.order() != nullptr) return patents.look_up(k, "DBSETRELATION");
    if (!k.is_number()) return 0;
    const double n = k.number().value();
    return n >= 1 && n <= patents.reccount() ? static_cast<std::uint32_t>(n) : 0;
  };
  PatentNumbers known;
  const std::uint32_t n = links.reccount();
  // The walk's way, from link `from` to the last.
  const auto walk = [&](std::uint32_t from) {
    for (std::uint32_t r = from; r <= n; ++r) {
      links.go_to(r);
      const Record link = links.current();
      const std::string_view text = link.text(patnr);
      std::uint32_t at = known.find(text);
      if (at == PatentNumbers::kNone) {
        const Record patent = patents.record(reached(key(link)));
        known.nr.push_back(patent_nr.numeric() ? Value(patent.number(patent_nr))
                                               : Value(std::string(patent.text(patent_nr))));
        at = static_cast<std::uint32_t>(known.nr.size() - 1);
        known.index.emplace(std::string(text), at);
      }
      links.put(link_nr.index, known.nr[at], "FIELDPUT");
    }
  };
  const Order* seeks = patents.order();
  const bool texts = !patnr.numeric() && !patent_nr.numeric() && !link_nr.numeric() &&
                     !patents.has_filter() && (seeks == nullptr || !seeks->key().numeric) &&
                     !links.has_relations() &&
                     (links.order() == nullptr || links.order()->key().field != link_nr.index);
  if (!texts) return walk(1);
  const auto length = static_cast<std::size_t>(links.file().record_length());
  const auto patent_length = static_cast<std::size_t>(patents.file().record_length());
  const std::string patent_blank = patents.blank_record();
  std::vector<std::uint32_t> slot;
  std::vector<std::string_view> fresh;  // PATNR texts new in the batch, as first met
  std::unordered_map<std::string_view, std::uint32_t> fresh_index;
  std::vector<std::uint32_t> fresh_found;
  for (std::uint32_t begin = 1; begin <= n; begin += std::min(kBatch, n - begin + 1)) {
    const std::uint32_t size = std::min(kBatch, n - begin + 1);
    const std::string_view in_place = links.file().records_in_place();
    if (in_place.empty()) return walk(begin);
    slot.resize(size);
    fresh.clear();
    fresh_index.clear();
    const auto base = static_cast<std::uint32_t>(known.nr.size());
    // Links of one patent mostly come one after another: the text of the
    // link before is tried first.
    std::string_view before;
    std::uint32_t before_slot = PatentNumbers::kNone;
    for (std::uint32_t k = 0; k < size; ++k) {
      const std::string_view text = Record(in_place.substr((begin - 1 + k) * length, length)).text(patnr);
      if (before_slot != PatentNumbers::kNone && text == before) {
        slot[k] = before_slot;
        continue;
      }
      std::uint32_t at = known.find(text);
      if (at == PatentNumbers::kNone) {
        const auto [it, added] = fresh_index.emplace(text, base + static_cast<std::uint32_t>(fresh.size()));
        if (added) fresh.push_back(text);
        at = it->second;
      }
      slot[k] = before_slot = at;
      before = text;
    }
    if (!links.file().intact()) return walk(begin);
    if (!fresh.empty()) {
      fresh_found = seeks != nullptr ? patents.look_up_texts(fresh, "DBSETRELATION")
                                     : std::vector<std::uint32_t>(fresh.size(), 0);
      const std::string_view patent_records = patents.file().records_in_place();
      std::vector<std::string> numbers(fresh.size());
      bool read = true;
      for (std::size_t i = 0; i < fresh.size(); ++i) {
        const std::uint32_t p = fresh_found[i];
        if (p != 0 && patent_records.empty()) {
          read = false;
          break;
        }
        const std::string_view bytes = p == 0 ? std::string_view(patent_blank)
                                              : patent_records.substr((p - 1) * patent_length, patent_length);
        numbers[i] = std::string(Record(bytes).text(patent_nr));
      }
      if (!read || !patents.file().intact()) return walk(begin);
      for (std::size_t i = 0; i < fresh.size(); ++i) {
        std::string laid = numbers[i].substr(0, static_cast<std::size_t>(link_nr.width));
        laid.resize(static_cast<std::size_t>(link_nr.width), ' ');
        known.index.emplace(std::string(fresh[i]), base + static_cast<std::uint32_t>(i));
        known.nr.emplace_back(std::move(laid));
      }
    }
    for (std::uint32_t k = 0; k < size; ++k)
      links.write_span_at(begin + k, link_nr.offset, known.nr[slot[k]].text(), "FIELDPUT");
    links.file().let_go_of_pages((begin - 1) * length, size * length);
  }
  links.go_to(n);
}

}  // namespace

std::uint32_t number_patents(Run& run) {
  WorkAreas& a = run.areas;
  CallStack& stack = run.errors.stack();
  stack.set_line(1);
  a.select(1);
  a.use("ti");
  stack.set_line(2);
  Table& ti = a.in_use("DBEVAL");
  if (ti.reccount() > 0) {
    const FieldRef nr = ti.field_ref("NR", "FIELDPUT");
    for (ti.go_top(); !ti.eof(); ti.skip()) ti.put(nr.index, Value(patent_number_text(ti.recno())), "FIELDPUT");
  }
  std::uint32_t patents = a.reccount();
  stack.set_line(4);
  a.create_index("patnr1", "patnr");
  stack.set_line(5);
  a.select(2);
  a.use("temp2");
  a.create_index("patnr2", "patnr");
  stack.set_line(6);
  a.clear_relation();
  number_links(a, stack);
  stack.set_line(8);
  a.close_all();
  return patents;
}

}  // namespace kestrin
