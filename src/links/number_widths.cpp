#include "links/number_widths.h"

#include <string>

#include "base/numeric.h"

namespace kestrin {

namespace {

struct NumberField {
  int area;
  const char* table;  // name without extension
  const char* field;
};

// Passes when the field of the table open in the current area is a character
// field of at least `width` characters.
void check_field(Run& run, const NumberField& f, int width) {
  for (;;) {
    Table* t = run.areas.table(f.area);
    if (t == nullptr) return;  // the open failed and "Default" was taken
    int i = t->field_index(f.field);
    if (i < 0) {
      // The table layer's own report for a name that is not a field; after
      // "Retry" the field is looked for again.
      run.areas.get(f.field);
      continue;
    }
    const FieldDef& def = t->field(i);
    if (def.type == 'C' && def.width >= width) return;
    run.errors.raise(RuntimeError{
        .subsystem = "KESTRIN",
        .code = def.type == 'C' ? 1 : 2,
        .description = std::string("Field ") + def.name + (def.type == 'C' ? " too narrow" : " not character"),
        .filename = t->file_name()});  // Quit only: does not return
    return;
  }
}

}  // namespace

int number_text_width(std::uint32_t reccount) {
  if (reccount == 0) return 1;
  return 1 + static_cast<int>(ltrim(str(whole(reccount))).size());
}

void check_number_widths(Run& run) {
  const NumberField ti{1, "ti", "NR"}, temp2{2, "temp2", "NR"}, words{3, "words", "VARNAME"};
  for (const NumberField* f : {&ti, &temp2, &words}) {
    run.areas.select(f->area);
    run.areas.use(f->table);
  }
  int patents = number_text_width(run.areas.table(1) ? run.areas.table(1)->reccount() : 0);
  int locations = number_text_width(run.areas.table(3) ? run.areas.table(3)->reccount() : 0);
  run.areas.select(1);
  check_field(run, ti, patents);
  run.areas.select(2);
  check_field(run, temp2, patents);
  run.areas.select(3);
  check_field(run, words, locations);
  run.areas.close_all();
}

}  // namespace kestrin
