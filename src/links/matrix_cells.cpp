#include "links/matrix_cells.h"

namespace kestrin {

MatrixCells::Entry& MatrixCells::entry(const Table& t, int j) {
  if (by_field_.empty()) {
    forms_.reserve(static_cast<std::size_t>(t.fcount()));  // pointers into it stay valid
    for (int i = 0; i < t.fcount(); ++i) {
      Form* form = nullptr;
      for (Form& f : forms_)
        if (f.width == t.field(i).width && f.decimals == t.field(i).decimals) form = &f;
      if (form == nullptr) {
        form = &forms_.emplace_back();
        form->width = t.field(i).width;
        form->decimals = t.field(i).decimals;
      }
      by_field_.push_back(form);
    }
  }
  Form& form = *by_field_[static_cast<std::size_t>(j)];
  std::string_view raw = t.field_text(j);
  if (form.last != nullptr && *form.last_text == raw) return *form.last;
  std::string key(raw);
  auto it = form.texts.find(key);
  if (it == form.texts.end()) it = form.texts.emplace(std::move(key), Entry{t.get(j).number(), std::string(), false}).first;
  form.last_text = &it->first;
  form.last = &it->second;
  return it->second;
}

const std::string& MatrixCells::text(const Table& t, int j) {
  Entry& e = entry(t, j);
  if (!e.has_text) {
    e.text = alltrim(str(e.value));
    e.has_text = true;
  }
  return e.text;
}

}  // namespace kestrin
