// Folded names: the spellings of one place fold alike, different places
// stay apart.
#include "geocode/name_fold.h"

#include <gtest/gtest.h>

#include <string>

#include "text/text_encoding.h"

namespace kestrin::geocode {
namespace {

// Spellings go through NameFold::key and the keys are compared with a written key or with each
// other. Case, diacritics, blanks and punctuation disappear, but abbreviations such as "St." are
// expanded by whole words, so word limits must still be known at that point. Each test uses one
// NameFold for several calls, so a key must not depend on earlier ones. Bytes from a table pass
// through to_utf8 first.
TEST(NameFold, SpellingsOfOnePlaceFoldAlike) {
  const struct {
    const char* a;
    const char* b;
    const char* key;
  } cases[] = {
      {"Zürich", "ZURICH", "zurich"},
      {"Zürich", " zurich ", "zurich"},
      {"St. John's", "Saint Johns", "saintjohns"},
      {"Saint-Jean-sur-Richelieu", "Saint Jean sur Richelieu", "saintjeansurrichelieu"},
      {"Mt. Vernon", "Mount Vernon", "mountvernon"},
      {"Ft Worth", "Fort Worth", "fortworth"},
      {"Ste-Foy", "Sainte Foy", "saintefoy"},
      {"L’Aquila", "L'Aquila", "laquila"},
      {"Łódź", "LODZ", "lodz"},
      {"Straße", "strasse", "strasse"},
      {"Ørsted", "Orsted", "orsted"},
      {"Æbeltoft", "aebeltoft", "aebeltoft"},
      {"Đà Nẵng", "Da Nang", "danang"},
      {"São Paulo", "Sao-Paulo", "saopaulo"},
      {"İstanbul", "Istanbul", "istanbul"},
      {"Frankfurt (Oder)", "Frankfurt Oder", "frankfurtoder"},
  };
  NameFold fold;
  for (const auto& c : cases) {
    // Comparing with a written key also catches two spellings that agree on a wrong key.
    EXPECT_EQ(fold.key(c.a), c.key) << c.a;
    EXPECT_EQ(fold.key(c.b), c.key) << c.b;
  }
}

TEST(NameFold, OtherPlacesAndScriptsStayApart) {
  NameFold fold;
  EXPECT_NE(fold.key("Frankfurt am Main"), fold.key("Frankfurt (Oder)"));
  EXPECT_NE(fold.key("Stuttgart"), fold.key("Saint Uttgart"));  // "st" only as a word of its own
  EXPECT_EQ(fold.key("Stuttgart"), "stuttgart");
  EXPECT_EQ(fold.key("Москва"), "москва");  // kept, lower-cased: no match among Latin names
  EXPECT_FALSE(is_ascii_key(fold.key("Москва")));
  EXPECT_TRUE(is_ascii_key(fold.key("Zürich 2")));
  // Punctuation alone leaves an empty key.
  EXPECT_EQ(fold.key(" - ' , "), "");
}

TEST(NameFold, TableBytesInEitherEncodingFoldAlike) {
  NameFold fold;
  // 0xFC alone is not valid UTF-8, while C3 BC is the UTF-8 form of the same ü.
  EXPECT_EQ(fold.key(to_utf8("M\xFCnchen")), fold.key(to_utf8("M\xC3\xBCnchen")));
  EXPECT_EQ(fold.key(to_utf8("\x8Akoda")), "skoda");  // Windows-1252 0x8A is Š
}

}  // namespace
}  // namespace kestrin::geocode
