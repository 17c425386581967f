// The folded form of a place name, under which names are compared: case,
// diacritics, punctuation and spacing do not count ("Zürich", "ZURICH" and
// "Zurich" fold alike, so do "St. John's" and "Saint Johns").
//
// From UTF-8 text (see text/text_encoding.h for the bytes of a table):
// 1. Each character outside ASCII is transliterated to ASCII as ICU's
//    Latin-ASCII rules do it (ü -> u, ß -> ss, ø -> o, Ł -> L, æ -> ae); the
//    apostrophes ' ` ’ ‘ ʼ are dropped, so they join what they stand between.
// 2. ASCII letters are lower-cased, digits kept; every other character
//    separates words. A character that stays outside ASCII (another script)
//    is kept, lower-cased, as part of its word.
// 3. The words "st", "ste", "mt" and "ft" become "saint", "sainte", "mount"
//    and "fort".
// 4. The key is the words written together without separators
//    ("Saint-Jean-sur-Richelieu" -> "saintjeansurrichelieu").
// A name of punctuation only folds to the empty key.
//
// A NameFold keeps its transliterator and a cache of folded characters: one
// per thread of work, not shared.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

namespace kestrin::geocode {

class NameFold {
 public:
  NameFold();
  ~NameFold();
  NameFold(const NameFold&) = delete;
  NameFold& operator=(const NameFold&) = delete;

  // The key of `utf8`, which must be valid UTF-8.
  std::string key(std::string_view utf8);

 private:
  const std::string& fold_char(char32_t cp);

  struct Icu;
  std::unique_ptr<Icu> icu_;
  std::unordered_map<char32_t, std::string> cache_;
};

// True when `key` is made of ASCII letters and digits only.
bool is_ascii_key(std::string_view key);

}  // namespace kestrin::geocode
