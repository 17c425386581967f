#include "links/matrix_cells.h"

namespace kestrin {

MatrixCells::Entry& MatrixCells::entry(const Table& t, int j) {
  if (by_field_.empty()) {
    forms_.reserve(static_cast<std::size_t>(t.fcount()));  // pointers into it stay valid
    for (int i = 0; i < t.fcount(); ++i) {
      std::pair<int, int> form{t.field(i).width, t.field(i).decimals};
      Texts* texts = nullptr;
      for (auto& [f, known] : forms_)
        if (f == form) texts = &known;
      if (texts == nullptr) texts = &forms_.emplace_back(form, Texts()).second;
      by_field_.push_back(texts);
    }
  }
  Texts& texts = *by_field_[static_cast<std::size_t>(j)];
  std::string raw(t.field_text(j));
  auto it = texts.find(raw);
  if (it == texts.end()) it = texts.emplace(std::move(raw), Entry{t.get(j).number(), std::string(), false}).first;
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
