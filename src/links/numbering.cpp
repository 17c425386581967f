#include "links/numbering.h"

#include <string>
#include <unordered_map>

#include "base/numeric.h"

namespace kestrin {

std::string patent_number_text(std::uint32_t recno) { return "n" + ltrim(str(whole(recno))); }

std::string variable_name(std::uint32_t recno) { return "v" + ltrim(str(whole(recno))); }

namespace {

// Whether the links can be numbered in record order (area 2 temp2.dbf
// with a character PATNR and an NR, no filter; area 1 ti.dbf in an order,
// with an NR).
bool can_number_by_records(WorkAreas& a) {
  Table* links = a.table(2);
  Table* patents = a.table(1);
  if (links == nullptr || patents == nullptr || links->has_filter() || patents->order() == nullptr) return false;
  const int patnr = links->field_index("PATNR");
  return patnr >= 0 && links->field(patnr).type == 'C' && links->field_index("NR") >= 0 &&
         patents->field_index("NR") >= 0;
}

// Every link's NR := the NR of the first ti.dbf record in PATNR order whose
// PATNR matches the link's (blank when none), as the walk through the
// relation sets it; here in record order, each distinct PATNR sought once
// as the relation seeks it. Area 2 is current.
void number_links_by_records(WorkAreas& a) {
  Table& links = *a.table(2);
  Table& patents = *a.table(1);
  const int patnr = links.field_index("PATNR");
  const int nr = patents.field_index("NR");
  std::unordered_map<std::string, Value> found;  // PATNR text -> the NR it reaches
  for (std::uint32_t r = 1; r <= links.reccount(); ++r) {
    a.go_to(r);
    const std::string key(links.field_text(patnr));
    auto it = found.find(key);
    if (it == found.end()) {
      patents.seek(Value(key), "DBSETRELATION");
      it = found.emplace(key, patents.get(nr)).first;
    }
    a.set("NR", it->second);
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
  a.eval([&] { a.set("NR", Value(patent_number_text(a.recno()))); });
  std::uint32_t patents = a.reccount();
  stack.set_line(4);
  a.create_index("patnr1", "patnr");
  stack.set_line(5);
  a.select(2);
  a.use("temp2");
  a.create_index("patnr2", "patnr");
  stack.set_line(6);
  a.clear_relation();
  const bool by_records = can_number_by_records(a);
  if (!by_records) a.set_relation('a', "patnr");
  stack.set_line(7);
  if (by_records)
    number_links_by_records(a);
  else
    a.eval([&] { a.set("NR", a.get('a', "NR")); });
  stack.set_line(8);
  a.close_all();
  return patents;
}

}  // namespace kestrin
