/*
 * Turns raw cell bytes into values and trimmed texts through a cache per field form, so a repeated
 * text is parsed once. Separately, has_zero_row() builds a shared all-zeros record, and
 * differing() scans a row against it to pick out the cells worth reading; it must have returned
 * true first.
 */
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

MatrixCells::Entry& MatrixCells::look_up(Form& form, std::string_view raw) {
  std::string key(raw);
  auto it = form.texts.find(key);
  if (it == form.texts.end())
    it = form.texts.emplace(std::move(key), Entry{read_field(raw, form.width, form.decimals), std::string(), false})
             .first;
  // An unordered_map keeps its nodes in place when it rehashes, so both pointers survive later
  // insertions.
  form.last_text = &it->first;
  form.last = &it->second;
  return it->second;
}

// by_field_ points into the reader's own forms_, so a plain copy would write into this reader's
// cache; only the const zero row is shared.
MatrixCells MatrixCells::another() const {
  MatrixCells other;
  other.zero_state_ = zero_state_;
  other.zero_ = zero_;
  return other;
}

bool MatrixCells::has_zero_row(const Table& t) {
  if (zero_state_ != 0) return zero_state_ == 1;
  // Set before the checks, so that an early return leaves "not usable" as the remembered answer.
  zero_state_ = 2;
  const auto& layout = t.file().fields();
  auto zero = std::make_shared<ZeroRow>();
  zero->bytes = t.blank_record();
  zero->field_at.assign(zero->bytes.size(), -1);
  for (std::size_t j = 0; j < layout.size(); ++j) {
    const FieldLayout& f = layout[j];
    if (!t.is_numeric(static_cast<int>(j))) return false;
    std::optional<std::string> text = field_text(whole(0), f.def.width, f.def.decimals);
    if (!text) return false;
    const auto at = static_cast<std::size_t>(f.offset);
    zero->bytes.replace(at, text->size(), *text);
    // A 6-byte zero at offset 1 marks bytes 1 to 6 with j, and its end is 7.
    for (std::size_t b = at; b < at + text->size(); ++b) zero->field_at[b] = static_cast<int>(j);
    zero->end_of.push_back(at + text->size());
    Entry e{read_field(*text, f.def.width, f.def.decimals), std::string(), false};
    lay_out(e);
    zero->texts.push_back(e.text);
  }
  zero_ = std::move(zero);
  zero_state_ = 1;
  return true;
}

const std::vector<int>& MatrixCells::differing(std::string_view row) {
  differing_.clear();
  const std::string& zero_row = zero_->bytes;
  const std::size_t length = std::min(row.size(), zero_row.size());
  std::size_t at = 1;  // the flag is no cell
  while (at < length) {
    if (at + 8 <= length) {
      std::uint64_t a = 0;
      std::uint64_t b = 0;
      std::memcpy(&a, row.data() + at, 8);
      std::memcpy(&b, zero_row.data() + at, 8);
      if (a == b) {
        at += 8;
        continue;
      }
      // The first byte that differs: the lowest one in memory order.
      while (row[at] == zero_row[at]) ++at;
    } else if (row[at] == zero_row[at]) {
      ++at;
      continue;
    }
    // The scan may stop inside a cell: "    12" against "     0" first differs at the fifth byte.
    // Jumping to the cell's end reports the field once.
    const int j = zero_->field_at[at];
    differing_.push_back(j);
    at = zero_->end_of[static_cast<std::size_t>(j)];
  }
  return differing_;
}

void MatrixCells::lay_out(Entry& e) {
  e.text = alltrim(str(e.value));
  e.has_text = true;
}

}  // namespace kestrin
