// Text from the layer files on its way into the page. Names and descriptions
// come from outside files, so nothing of theirs may reach the page as markup
// or script: every text goes through one of these.
//
// Bytes are read as UTF-8; a byte that does not start a valid UTF-8 sequence
// is read as the Latin-1 character of that value (the old tools' files are
// often in a one-byte code page).
//
// html_text: valid UTF-8 with & < > " ' as character references and the
//   control characters other than tab, LF and CR as blanks; safe in element
//   content and in quoted attribute values.
// json_string: a JSON string literal, quotes included, in plain ASCII: every
//   character outside printable ASCII, and " \ < > & ', as \uXXXX (or \" \\);
//   safe inside a <script> element.
// inline_script: asset text made safe to stand inside a <script> or <style>
//   element: every "</script" and "</style" (any case) gets a backslash
//   before its "/", which JavaScript, JSON strings and CSS read as the same.
#pragma once

#include <string>
#include <string_view>

namespace kestrin::map {

std::string html_text(std::string_view bytes);
std::string json_string(std::string_view bytes);
std::string inline_script(std::string_view text);

}  // namespace kestrin::map
