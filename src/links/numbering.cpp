#include "links/numbering.h"

#include "tables/numeric.h"

namespace kestrin {

std::string patent_number_text(std::uint32_t recno) { return "n" + ltrim(str(whole(recno))); }

std::string variable_name(std::uint32_t recno) { return "v" + ltrim(str(whole(recno))); }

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
  a.set_relation('a', "patnr");
  stack.set_line(7);
  a.eval([&] { a.set("NR", a.get('a', "NR")); });
  stack.set_line(8);
  a.close_all();
  return patents;
}

}  // namespace kestrin
