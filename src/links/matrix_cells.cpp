#include "links/matrix_cells.h"

namespace kestrin {

void MatrixCells::take_forms(const Table& t) {
  forms_.reserve(static_cast<std::size_t>(t.fcount()));  // pointers into it stay valid
  const auto& layout = t.file().fields();
  for (int i = 0; i < t.fcount(); ++i) {
    Form* form = nullptr;
    for (Form& f : forms_)
      if (f.width == t.field(i).width && f.decimals == t.field(i).decimals) form = &f;
    if (form == nullptr) {
      form = &forms_.emplace_back();
      form->width = t.field(i).width;
      form->decimals = t.field(i).decimals;
    }
    Field field;
    field.form = form;
    const auto width = static_cast<std::size_t>(form->width);
    field.room = width <= 8 && layout[static_cast<std::size_t>(i)].offset + 8 <= t.file().record_length();
    // Bytes in memory order: the text's first byte is the number's lowest.
    field.mask = width >= 8 ? ~std::uint64_t{0} : (std::uint64_t{1} << (8 * width)) - 1;
    by_field_.push_back(field);
  }
}

MatrixCells::Entry& MatrixCells::look_up(const Table& t, int j, const Field& field, std::string_view raw) {
  Form& form = *field.form;
  std::string key(raw);
  auto it = form.texts.find(key);
  if (it == form.texts.end()) it = form.texts.emplace(std::move(key), Entry{t.get(j).number(), std::string(), false}).first;
  form.last_text = &it->first;
  if (raw.size() <= sizeof(std::uint64_t)) form.last_bytes = bytes_of(raw, field);
  form.last = &it->second;
  return it->second;
}

void MatrixCells::lay_out(Entry& e) {
  e.text = alltrim(str(e.value));
  e.has_text = true;
}

}  // namespace kestrin
