#include "links/export.h"

#include "links/remove_file.h"
#include "tables/numeric.h"
#include "text/copy_out.h"

namespace kestrin {

namespace {

const char kSpool[] = "temp.txt";

RuntimeError not_a_number() {
  RuntimeError e;
  e.subsystem = "BASE";
  e.code = 1099;
  e.description = "Argument error";
  e.operation = "STR";
  e.routine = "STR";
  return e;
}

}  // namespace

std::string row_text(Run& run, const Table& t) {
  std::string row;
  for (int j = 0; j < t.fcount(); ++j) {
    if (j > 0) row += ',';
    if (t.is_numeric(j))
      row += alltrim(str(t.get(j).number()));
    else
      run.errors.raise(not_a_number());  // Quit is its only choice
  }
  return row;
}

void export_links(Run& run) {
  WorkAreas& a = run.areas;
  a.select(1);
  a.use("coocc");
  for (int k = 1; !a.eof(); ++k) {
    a.set(a.fieldname(k), Value(whole(0)));
    a.skip();
  }
  a.go_top();
  remove_file(run, kSpool);
  run.out.open_spool(kSpool);
  run.out.set_spooling(true);
  if (const Table* t = a.table(1)) {
    while (!a.eof()) {
      run.out.line(row_text(run, *t));
      a.skip();
    }
  }
  run.out.empty_line();
  run.out.close_spool();
  run.out.set_spooling(false);
  a.close_area();
  copy_out(run.dir, kSpool, "coocc.txt", run.errors);
  a.use("coocc");
}

}  // namespace kestrin
