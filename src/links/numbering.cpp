#include "links/numbering.h"

#include <string>
#include <unordered_map>

#include "base/numeric.h"

namespace kestrin {

std::string patent_number_text(std::uint32_t recno) { return "n" + ltrim(str(whole(recno))); }

std::string variable_name(std::uint32_t recno) { return "v" + ltrim(str(whole(recno))); }

namespace {

// Every link's NR := the NR of the first ti.dbf record in PATNR order whose
// PATNR matches the link's (blank when none), as the walk through the
// relation from temp2.dbf into ti.dbf on PATNR sets it: in record order,
// each distinct PATNR looked up once where the relation's seek would land.
// Reports as the relation and the walk make them: PATNR missing in
// temp2.dbf, PATNR sought with the other kind of value, NR missing in
// ti.dbf, NR missing in temp2.dbf or of the other kind; the relation's at
// step 6, the walk's at step 7. Area 2 is current.
void number_links(WorkAreas& a, CallStack& stack) {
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
  std::unordered_map<std::string, Value> found;  // PATNR text -> the NR it reaches
  for (std::uint32_t r = 1; r <= links.reccount(); ++r) {
    links.go_to(r);
    const Record link = links.current();
    const std::string text(link.text(patnr));
    auto it = found.find(text);
    if (it == found.end()) {
      const Record patent = patents.record(reached(key(link)));
      Value nr = patent_nr.numeric() ? Value(patent.number(patent_nr)) : Value(std::string(patent.text(patent_nr)));
      it = found.emplace(text, std::move(nr)).first;
    }
    links.put(link_nr.index, it->second, "FIELDPUT");
  }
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
