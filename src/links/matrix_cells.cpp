#include "links/matrix_cells.h"

#include <algorithm>
#include <cstring>
#include <optional>

namespace kestrin {

void MatrixCells::take_forms(const Table& t) {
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

MatrixCells::Entry& MatrixCells::look_up(const Table& t, int j, Form& form, std::string_view raw) {
  std::string key(raw);
  auto it = form.texts.find(key);
  if (it == form.texts.end()) it = form.texts.emplace(std::move(key), Entry{t.get(j).number(), std::string(), false}).first;
  form.last_text = &it->first;
  form.last = &it->second;
  return it->second;
}

bool MatrixCells::has_zero_row(const Table& t) {
  if (zero_state_ != 0) return zero_state_ == 1;
  zero_state_ = 2;
  const auto& layout = t.file().fields();
  zero_row_ = t.blank_record();
  field_at_.assign(zero_row_.size(), -1);
  for (std::size_t j = 0; j < layout.size(); ++j) {
    const FieldLayout& f = layout[j];
    if (!t.is_numeric(static_cast<int>(j))) return false;
    std::optional<std::string> zero = field_text(whole(0), f.def.width, f.def.decimals);
    if (!zero) return false;
    const auto at = static_cast<std::size_t>(f.offset);
    zero_row_.replace(at, zero->size(), *zero);
    for (std::size_t b = at; b < at + zero->size(); ++b) field_at_[b] = static_cast<int>(j);
    end_of_.push_back(at + zero->size());
    Entry e{read_field(*zero, f.def.width, f.def.decimals), std::string(), false};
    lay_out(e);
    zero_texts_.push_back(e.text);
  }
  zero_state_ = 1;
  return true;
}

const std::vector<int>& MatrixCells::differing(const Table& t) {
  differing_.clear();
  const std::string_view row = t.record_bytes();
  const std::size_t length = std::min(row.size(), zero_row_.size());
  std::size_t at = 1;  // the flag is no cell
  while (at < length) {
    if (at + 8 <= length) {
      std::uint64_t a = 0;
      std::uint64_t b = 0;
      std::memcpy(&a, row.data() + at, 8);
      std::memcpy(&b, zero_row_.data() + at, 8);
      if (a == b) {
        at += 8;
        continue;
      }
      // The first byte that differs: the lowest one in memory order.
      while (row[at] == zero_row_[at]) ++at;
    } else if (row[at] == zero_row_[at]) {
      ++at;
      continue;
    }
    const int j = field_at_[at];
    differing_.push_back(j);
    at = end_of_[static_cast<std::size_t>(j)];
  }
  return differing_;
}

void MatrixCells::lay_out(Entry& e) {
  e.text = alltrim(str(e.value));
  e.has_text = true;
}

}  // namespace kestrin
