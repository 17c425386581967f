/*
 * Shows a run-time error as a box in the middle of the screen and waits for the user's choice.
 * choose() has box_lines() cut the message to fit, draws through draw_box() and takes keys until
 * one settles it, calling remove_box() before it returns or starts over. The two widths go
 * together: the text is wrapped at cols() - 4 because draw_box() adds 4 columns around it.
 */
#include "run/console.h"

#include <algorithm>
#include <cctype>

namespace kestrin {

namespace {

// Cuts one text into pieces of at most `width` characters, breaking after
// the last blank of a piece where there is one.
void wrap_into(std::vector<std::string>& out, std::string_view text, std::size_t width) {
  if (width == 0) width = 1;
  while (text.size() > width) {
    // The blank may stand at index `width` itself, so a word ending right at the edge stays whole:
    // at width 10, "Not enough memory" becomes "Not enough" and "memory". A blank at 0 would give
    // an empty piece, hence the cut at full width.
    std::size_t cut = text.rfind(' ', width);
    if (cut == std::string_view::npos || cut == 0) cut = width;
    out.emplace_back(text.substr(0, cut));
    text.remove_prefix(cut);
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  }
  out.emplace_back(text);
}

// Quit and Retry take 6 + 7 + 2 = 15 columns; the step of size + 4 in draw_box() must agree with
// this.
int choices_width(const std::vector<std::string>& choices) {
  int w = 0;
  for (const std::string& c : choices) w += static_cast<int>(c.size()) + 2;
  if (choices.size() > 1) w += 2 * static_cast<int>(choices.size() - 1);
  return w;
}

}  // namespace

std::vector<std::string> box_lines(const RuntimeError& error, int width) {
  std::vector<std::string> lines;
  std::size_t w = width > 0 ? static_cast<std::size_t>(width) : 1;
  wrap_into(lines, error.message(), w);
  std::string os = error.os_line();
  if (!os.empty()) wrap_into(lines, os, w);
  return lines;
}

Choice Console::choose(const RuntimeError& error) {
  const std::vector<Choice> choices = error.choices();
  std::vector<std::string> names;
  for (Choice c : choices) names.emplace_back(choice_name(c));
  const std::vector<std::string> lines = box_lines(error, cols() - 4);
  const int n = static_cast<int>(choices.size());

  for (;;) {  // each round shows the box anew (after Esc)
    int highlighted = 0;
    draw_box(lines, names, highlighted);
    for (;;) {
      Key k = read_key();
      if (k.code == KeyCode::Left || k.code == KeyCode::ShiftTab) {
        // Adding n first keeps the remainder from going negative: from 0 of 2 choices, (0 + 2 - 1)
        // % 2 = 1.
        highlighted = (highlighted + n - 1) % n;
        draw_box(lines, names, highlighted);
      } else if (k.code == KeyCode::Right || k.code == KeyCode::Tab) {
        highlighted = (highlighted + 1) % n;
        draw_box(lines, names, highlighted);
      } else if (k.code == KeyCode::Enter || (k.code == KeyCode::Char && k.ch == ' ')) {
        remove_box();
        return choices[static_cast<std::size_t>(highlighted)];
      } else if (k.code == KeyCode::Char) {
        int typed = std::tolower(k.ch);
        for (int i = 0; i < n; ++i) {
          // Of choices sharing a first letter the first wins; a character matching none is
          // ignored.
          if (std::tolower(static_cast<unsigned char>(names[static_cast<std::size_t>(i)][0])) == typed) {
            remove_box();
            return choices[static_cast<std::size_t>(i)];
          }
        }
      } else if (k.code == KeyCode::Esc) {
        remove_box();
        break;
      } else if (k.code == KeyCode::EndOfInput) {
        remove_box();
        // No key can come any more, so waiting on would never end; Quit is returned without
        // looking whether the box offers it.
        return Choice::Quit;
      }
    }
  }
}

void Console::draw_box(const std::vector<std::string>& lines, const std::vector<std::string>& choices,
                       int highlighted) {
  int inner = choices_width(choices);
  for (const std::string& l : lines) inner = std::max(inner, static_cast<int>(l.size()));
  const int width = std::min(inner + 4, cols());
  // Two message lines on a 25-row screen give height 6 and top 9: lines at 10 and 11, choices at
  // 13, a blank row at 14.
  const int height = static_cast<int>(lines.size()) + 4;
  const int top = std::max(0, (rows() - height) / 2);
  const int left = std::max(0, (cols() - width) / 2);

  const std::string blank(static_cast<std::size_t>(std::max(width, 0)), ' ');
  for (int r = 0; r < height; ++r) write_at(top + r, left, blank, Attr::Box);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    int x = left + std::max(0, (width - static_cast<int>(lines[i].size())) / 2);
    write_at(top + 1 + static_cast<int>(i), x, lines[i], Attr::Box);
  }
  const int choice_row = top + static_cast<int>(lines.size()) + 2;
  int x = left + std::max(0, (width - choices_width(choices)) / 2);
  int cursor_col = x;
  for (std::size_t i = 0; i < choices.size(); ++i) {
    bool lit = static_cast<int>(i) == highlighted;
    if (lit) cursor_col = x;
    write_at(choice_row, x, " " + choices[i] + " ", lit ? Attr::BoxChoice : Attr::Box);
    x += static_cast<int>(choices[i].size()) + 4;
  }
  // Past the leading blank, on the first letter of the name.
  move_cursor(choice_row, cursor_col + 1);
}

}  // namespace kestrin
