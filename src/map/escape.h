// Text from the layer files on its way into the page. Names and descriptions
// come from outside files, so nothing of theirs may reach the page as markup
// or script: every text goes through one of these.
//
// Bytes are read by the text rule of text/text_encoding.h: a text that is
// valid UTF-8 as UTF-8, any other as Windows-1252 (the old tools' files are
// often in that code page).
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
