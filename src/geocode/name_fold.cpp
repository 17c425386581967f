/*
 * Reduces a UTF-8 place name to the key under which names are compared. key walks the text once
 * and feeds a KeyBuilder, which gathers a word, replaces a few abbreviations when the word ends
 * and appends it to the key. Characters outside ASCII go through fold_char, which asks ICU once
 * for each and then answers from the cache. What it returns is fed through the same builder, so
 * transliterated letters and punctuation follow the same rules as plain ones.
 */
#include "geocode/name_fold.h"

#include <unicode/translit.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <stdexcept>

namespace kestrin::geocode {

// Defined here so that the header needs no ICU includes.
struct NameFold::Icu {
  std::unique_ptr<icu::Transliterator> latin_ascii;
};

namespace {

bool is_apostrophe(char32_t cp) {
  return cp == U'\'' || cp == U'`' || cp == U'\u2019' || cp == U'\u2018' || cp == U'\u02BC';
}

// Decodes one code point of valid UTF-8 at `i`, moving `i` past it.
char32_t next_code_point(std::string_view s, std::size_t& i) {
  const auto b = static_cast<unsigned char>(s[i]);
  // The lead byte tells how many bytes follow. For "ü", C3 BC, one follows: 0x03 shifted by 6
  // bits, joined with 0x3C, gives 0xFC.
  int more = b < 0x80 ? 0 : b < 0xE0 ? 1 : b < 0xF0 ? 2 : 3;
  char32_t cp = more == 0 ? b : more == 1 ? (b & 0x1F) : more == 2 ? (b & 0x0F) : (b & 0x07);
  ++i;
  for (int k = 0; k < more && i < s.size(); ++k, ++i) cp = (cp << 6) | (static_cast<unsigned char>(s[i]) & 0x3F);
  return cp;
}

class KeyBuilder {
 public:
  void ascii(char c) {
    if (c >= 'A' && c <= 'Z') {
      word_ += static_cast<char>(c - 'A' + 'a');
    } else if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) {
      word_ += c;
    } else if (c == '\'' || c == '`') {
      // joins
    } else {
      end_word();
    }
  }
  void other(std::string_view utf8) { word_ += utf8; }
  std::string finish() {
    end_word();
    // Moves the key out, so a builder serves for one name.
    return std::move(key_);
  }

 private:
  // Replaces whole words only: "St. John's" gives "saint" and "johns", while "Stuttgart" stays as
  // it is. Separators in a row end an empty word, which adds nothing.
  void end_word() {
    if (word_ == "st")
      key_ += "saint";
    else if (word_ == "ste")
      key_ += "sainte";
    else if (word_ == "mt")
      key_ += "mount";
    else if (word_ == "ft")
      key_ += "fort";
    else
      key_ += word_;
    word_.clear();
  }

  std::string word_;
  std::string key_;
};

}  // namespace

NameFold::NameFold() : icu_(std::make_unique<Icu>()) {
  UErrorCode status = U_ZERO_ERROR;
  icu_->latin_ascii.reset(icu::Transliterator::createInstance("Latin-ASCII", UTRANS_FORWARD, status));
  if (U_FAILURE(status) || !icu_->latin_ascii)
    throw std::runtime_error(std::string("ICU's Latin-ASCII transliterator is missing: ") + u_errorName(status));
}

// Must stand in this file, since destroying the unique_ptr needs the complete Icu type.
NameFold::~NameFold() = default;

// The folded text of one character outside ASCII: its transliteration, with
// what stays outside ASCII lower-cased; empty for an apostrophe.
const std::string& NameFold::fold_char(char32_t cp) {
  auto it = cache_.find(cp);
  if (it != cache_.end()) return it->second;
  std::string folded;
  if (!is_apostrophe(cp)) {
    icu::UnicodeString text(static_cast<UChar32>(cp));
    icu_->latin_ascii->transliterate(text);
    // Steps by code point: a character beyond U+FFFF takes two UTF-16 units and must not be split.
    for (int32_t i = 0; i < text.length();) {
      UChar32 c = text.char32At(i);
      i += U16_LENGTH(c);
      if (c >= 0x80) c = u_tolower(c);
      icu::UnicodeString(c).toUTF8String(folded);
    }
  }
  // The reference stays valid as the cache grows, because unordered_map does not move its
  // elements. An apostrophe is cached as an empty string, which joins its neighbours.
  return cache_.emplace(cp, std::move(folded)).first->second;
}

std::string NameFold::key(std::string_view utf8) {
  KeyBuilder key;
  for (std::size_t i = 0; i < utf8.size();) {
    const auto b = static_cast<unsigned char>(utf8[i]);
    if (b < 0x80) {
      key.ascii(static_cast<char>(b));
      ++i;
      continue;
    }
    const std::string& folded = fold_char(next_code_point(utf8, i));
    for (std::size_t j = 0; j < folded.size();) {
      const auto c = static_cast<unsigned char>(folded[j]);
      if (c < 0x80) {
        // Goes through ascii again because the transliteration may hold capitals or punctuation:
        // "Ł" comes back as "L" and is lower-cased here.
        key.ascii(static_cast<char>(c));
        ++j;
      } else {
        std::size_t start = j;
        next_code_point(folded, j);
        key.other(std::string_view(folded).substr(start, j - start));
      }
    }
  }
  return key.finish();
}

// True for the empty key as well.
bool is_ascii_key(std::string_view key) {
  for (char c : key)
    if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))) return false;
  return true;
}

}  // namespace kestrin::geocode
