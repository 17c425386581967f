/*
 * Edits fixed-width fields on the console and writes the results to the caller's variables. edit()
 * walks the fields by the Leave value that edit_field() returns; edit_field() works on a copy of
 * the shown text, and store() puts it into the variable only when the field is left with a change.
 * The text keeps its length through the edits: removed characters are made up with blanks at the
 * end, an inserted one pushes the last out. The variables are held by pointer and must outlive
 * edit().
 */
#include "run/form.h"

#include <cstdint>

namespace kestrin {

namespace {

bool is_blank(char c) { return c == ' '; }

// Start of the next word right of `pos` (skips the rest of the word under
// the cursor, then the blanks after it); `width` when there is none.
int next_word(const std::string& t, int pos) {
  int w = static_cast<int>(t.size());
  int p = pos;
  while (p < w && !is_blank(t[static_cast<std::size_t>(p)])) ++p;
  while (p < w && is_blank(t[static_cast<std::size_t>(p)])) ++p;
  return p;
}

// Start of the word left of `pos` (skips blanks left, then the word).
int previous_word(const std::string& t, int pos) {
  int p = pos;
  while (p > 0 && is_blank(t[static_cast<std::size_t>(p - 1)])) --p;
  while (p > 0 && !is_blank(t[static_cast<std::size_t>(p - 1)])) --p;
  return p;
}

// Removes [from, to) and fills the field up with blanks at its end.
void remove_span(std::string& t, int from, int to) {
  // "abcd" without [1, 3) becomes "ad  "; an empty span changes nothing.
  if (to <= from) return;
  t.erase(static_cast<std::size_t>(from), static_cast<std::size_t>(to - from));
  t.append(static_cast<std::size_t>(to - from), ' ');
}

std::string right_aligned(const Numeric& v) { return str(v, Form::kNumericWidth); }

}  // namespace

// Only digits and a minus sign count, wherever they stand, and the rest is skipped: " 12-" gives
// -12, an all-blank field 0.
Numeric numeric_field_value(const std::string& text) {
  std::int64_t v = 0;
  bool negative = false;
  for (char c : text) {
    if (c >= '0' && c <= '9') v = v * 10 + (c - '0');
    if (c == '-') negative = true;
  }
  return whole(negative ? -v : v);
}

void Form::add_numeric(int row, int col, Numeric& var) {
  Field f;
  f.row = row;
  f.col = col;
  f.number = &var;
  f.shown = right_aligned(var);
  show(f, f.shown);
  fields_.push_back(std::move(f));
}

void Form::add_text(int row, int col, std::string& var) {
  Field f;
  f.row = row;
  f.col = col;
  f.text = &var;
  f.shown = var;
  show(f, f.shown);
  fields_.push_back(std::move(f));
}

void Form::show(const Field& f, const std::string& text) { console_.write_at(f.row, f.col, text, Attr::Field); }

// The number is drawn from the variable just set, so a 7 typed at the left edge reappears
// right-aligned. f.shown is what the next edit of the field starts from.
void Form::store(Field& f, const std::string& text) {
  if (f.number != nullptr) {
    *f.number = numeric_field_value(text);
    f.shown = right_aligned(*f.number);
  } else {
    *f.text = text;
    f.shown = text;
  }
  show(f, f.shown);
}

// Next from the last field ends the form, while NextOrStay there and Previous in the first start
// the same field again. Escape ends it too, but fields left earlier keep what was stored.
void Form::edit() {
  std::size_t i = 0;
  const std::size_t n = fields_.size();
  while (i < n) {
    switch (edit_field(fields_[i])) {
      case Leave::Next:
        ++i;
        break;
      case Leave::NextOrStay:
        if (i + 1 < n) ++i;
        break;
      case Leave::Previous:
        if (i > 0) --i;
        break;
      case Leave::First:
        i = 0;
        break;
      case Leave::End:
      case Leave::Escape:
        return;
    }
  }
}

Form::Leave Form::edit_field(Field& f) {
  const bool numeric = f.number != nullptr;
  const int width = f.width();
  const std::string original = f.shown;
  std::string t = original;
  int pos = 0;
  bool untouched = numeric;  // the next character blanks the field first
  bool changed = false;

  // An unchanged field is not stored, so walking through it leaves the variable as it was. Escape
  // draws f.shown again, which the keys typed so far have not altered.
  auto leave = [&](Leave how) {
    if (how == Leave::Escape) {
      show(f, f.shown);
    } else if (changed) {
      store(f, t);
    }
    return how;
  };

  for (;;) {
    console_.move_cursor(f.row, f.col + pos);
    Key k = console_.read_key();
    switch (k.code) {
      case KeyCode::Enter: return leave(Leave::Next);
      case KeyCode::Down:
      case KeyCode::Tab: return leave(Leave::NextOrStay);
      case KeyCode::Up:
      case KeyCode::ShiftTab: return leave(Leave::Previous);
      case KeyCode::CtrlHome: return leave(Leave::First);
      case KeyCode::PageUp:
      case KeyCode::PageDown:
      case KeyCode::CtrlW: return leave(Leave::End);
      case KeyCode::Esc:
      case KeyCode::EndOfInput: return leave(Leave::Escape);

      case KeyCode::Left:
        untouched = false;
        if (pos > 0) --pos;
        break;
      case KeyCode::Right:
        untouched = false;
        if (pos < width - 1) ++pos;
        break;
      case KeyCode::Home:
        untouched = false;
        pos = 0;
        break;
      case KeyCode::End: {
        untouched = false;
        std::size_t last = t.find_last_not_of(' ');
        // One past the last character, but within the field: a right-aligned number fills the last
        // column, so the cursor rests on its last digit.
        pos = last == std::string::npos ? 0 : std::min(static_cast<int>(last) + 1, width - 1);
        break;
      }
      case KeyCode::CtrlLeft:
        untouched = false;
        pos = previous_word(t, pos);
        break;
      case KeyCode::CtrlRight:
        untouched = false;
        if (pos < width) pos = std::min(next_word(t, pos), width - 1);
        break;

      case KeyCode::Backspace:
        untouched = false;
        if (pos > 0) {
          remove_span(t, pos - 1, pos);
          --pos;
          changed = true;
        }
        break;
      case KeyCode::Del:
        untouched = false;
        if (pos < width) {
          remove_span(t, pos, pos + 1);
          changed = true;
        }
        break;
      case KeyCode::CtrlT:
        untouched = false;
        if (pos < width) {
          // next_word() gives width when no word follows, so the rest of the field is then
          // blanked.
          remove_span(t, pos, next_word(t, pos));
          changed = true;
        }
        break;
      case KeyCode::CtrlY:
        untouched = false;
        if (pos < width) {
          t.replace(static_cast<std::size_t>(pos), std::string::npos, static_cast<std::size_t>(width - pos), ' ');
          changed = true;
        }
        break;
      case KeyCode::CtrlBackspace: {
        untouched = false;
        int from = previous_word(t, pos);
        if (from < pos) {
          remove_span(t, from, pos);
          pos = from;
          changed = true;
        }
        break;
      }
      case KeyCode::CtrlU:
        t = original;
        changed = false;
        pos = 0;
        break;
      case KeyCode::Ins:
        // insert_ belongs to the form, so the mode carries over to the next field. The loop puts
        // the cursor back before the next key.
        insert_ = !insert_;
        console_.write_at(0, 60, insert_ ? "Ins" : "   ");
        break;

      case KeyCode::Char: {
        const char c = static_cast<char>(k.ch);
        if (numeric && (c == '.' || c == ',')) {
          // A point or comma closes the number: what was typed is right-aligned, or 0 is shown if
          // nothing was. This is the one case that leaves pos at width, which the pos < width
          // tests above allow for; further digits are ignored until the cursor moves back.
          t = right_aligned(untouched ? whole(0) : numeric_field_value(t));
          untouched = false;
          changed = true;
          pos = width;
          break;
        }
        bool accepted = numeric ? ((c >= '0' && c <= '9') || c == '+' || c == '-') : k.ch >= 32;
        if (!accepted) break;
        // Typing 5 at once over 25 gives 5; after Home or another editing key the old digits stay
        // and are changed in place.
        if (untouched) {
          t.assign(static_cast<std::size_t>(width), ' ');
          pos = 0;
          untouched = false;
        }
        if (pos >= width) break;
        if (insert_) {
          t.insert(static_cast<std::size_t>(pos), 1, c);
          t.pop_back();
        } else {
          t[static_cast<std::size_t>(pos)] = c;
        }
        changed = true;
        ++pos;
        if (pos == width) {
          // The field is full: go on as with Enter, which in the last field ends the form.
          show(f, t);
          return leave(Leave::Next);
        }
        break;
      }
      case KeyCode::Other: continue;
    }
    show(f, t);
  }
}

}  // namespace kestrin
