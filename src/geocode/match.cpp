/*
 * Resolves one location name to a place by splitting it into place, state word and country,
 * folding the parts to keys and trying lookups from the strictest to the loosest. The first lookup
 * that succeeds ends the search, so the order of the attempts decides both the place and the note.
 * Matcher::found turns a hit into a Match, and the note it is given decides whether the match
 * counts as exact. The fold cache changes during a lookup, so match is not const and a Matcher
 * should stay within one thread.
 */
#include "geocode/match.h"

#include "text/text_encoding.h"

namespace kestrin::geocode {

namespace {

std::string_view trimmed(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// Capitals of A to Z only, two to four of them: "CA" and "YORK" pass, "Ca" does not. Passing means
// only that the word may be a state code; the gazetteer decides.
bool is_capital_code(std::string_view w) {
  if (w.size() < 2 || w.size() > 4) return false;
  for (char c : w)
    if (c < 'A' || c > 'Z') return false;
  return true;
}

std::string quoted(std::string_view s) { return "\"" + std::string(s) + "\""; }

}  // namespace

Matcher::Found Matcher::first(std::string_view country, std::string_view key, std::string_view admin1) const {
  if (key.empty()) return {};
  Postings ps = g_.find(country, key);
  // Populations are not compared here: the first posting that fits is taken, so the rule that the
  // most populous wins rests on the order in which the gazetteer lists them.
  for (std::uint32_t i = 0; i < ps.size(); ++i) {
    if (!admin1.empty() && g_.place(ps.place(i)).admin1 != admin1) continue;
    return {ps.place(i), ps.alternate(i), true};
  }
  return {};
}

// The most populous place of that key in any country (a main name before
// an alternate one when equal, then the first country in code order).
Matcher::Found Matcher::anywhere(std::string_view key, std::string_view& country) const {
  Found best;
  for (std::string_view code : codes_) {
    Found f = first(code, key);
    if (!f.ok) continue;
    if (!best.ok) {
      best = f;
      country = code;
      continue;
    }
    auto a = g_.place(f.place).population, b = g_.place(best.place).population;
    // A full tie keeps the earlier country, which makes the result depend on the order of codes_.
    // With 5000 people each, a main name replaces an alternate one found before it, but not the
    // reverse.
    if (a > b || (a == b && !f.alternate && best.alternate)) {
      best = f;
      country = code;
    }
  }
  return best;
}

// An empty note means an exact match. An alternate name adds its own note, after "; " if there is
// one already, so it makes the match approximate even when the caller passes "".
Match Matcher::found(const Found& f, std::string note) const {
  Match m;
  m.place = g_.place(f.place);
  if (f.alternate) note += std::string(note.empty() ? "" : "; ") + "an alternate name of " + std::string(m.place.name);
  m.outcome = note.empty() ? Outcome::matched : Outcome::approximate;
  m.note = std::move(note);
  return m;
}

Match Matcher::match(std::string_view name_bytes) {
  // The views below point into this string, so it must live until the end of the method.
  const std::string utf8 = to_utf8(name_bytes);
  const std::string_view text = trimmed(utf8);
  if (text.empty()) return {Outcome::not_found, {}, "empty name"};

  // 1. The country: the longest tail after ", " that names one.
  std::string_view country, place = text;
  std::string_view last_tail;
  // Going from left to right tries the longest tail first: "Seoul, Korea, Republic of" is cut
  // before "Korea", not before "Republic of".
  for (std::size_t at = text.find(", "); at != std::string_view::npos; at = text.find(", ", at + 1)) {
    std::string_view tail = trimmed(text.substr(at + 2));
    last_tail = tail;
    std::string_view code = g_.country_code(fold_.key(tail));
    if (!code.empty()) {
      country = code;
      place = trimmed(text.substr(0, at));
      break;
    }
  }
  if (country.empty() && text.find(", ") != std::string_view::npos)
    return {Outcome::not_found, {}, "unknown country " + quoted(last_tail)};

  // 2. A state code as the last word of the place.
  std::string_view base = place, state_word;
  // "Palo Alto CA" splits into "Palo Alto" and "CA". A place of one word has no blank and so no
  // state word.
  if (std::size_t blank = place.rfind(' '); blank != std::string_view::npos && is_capital_code(place.substr(blank + 1))) {
    state_word = place.substr(blank + 1);
    base = trimmed(place.substr(0, blank));
  }
  const std::string place_key = fold_.key(place);

  // Reached only for a name without ", ". The whole text is the key here and no state is split
  // off: "Palo Alto CA" is looked for as "paloaltoca".
  if (country.empty()) {
    std::string_view where;
    Found f = anywhere(place_key, where);
    if (!f.ok) return {Outcome::not_found, {}, "no country given, and not in the gazetteer"};
    return found(f, "no country given: the most populous " + quoted(place) + " (" + std::string(where) + ")");
  }

  // 3. The candidates.
  const std::string base_key = state_word.empty() ? std::string() : fold_.key(base);
  const std::string_view admin1 = state_word.empty() ? std::string_view() : g_.state(country, state_word);
  if (!admin1.empty()) {
    if (Found f = first(country, base_key, admin1); f.ok) return found(f, "");
    // The last word may belong to the name itself, so the whole place is tried before the state is
    // given up.
    if (Found f = first(country, place_key); f.ok) return found(f, "");
    if (Found f = first(country, base_key); f.ok)
      return found(f, "not in " + std::string(state_word) + ": found in " + std::string(g_.place(f.place).admin1));
  } else {
    // The whole place goes first so that "NEW YORK" is found as such and not cut to "NEW" because
    // "YORK" looks like a code.
    if (Found f = first(country, place_key); f.ok) return found(f, "");
    if (!state_word.empty())
      if (Found f = first(country, base_key); f.ok)
        return found(f, "found without " + quoted(state_word) + ", which is no state code of " + std::string(country));
  }

  // 4. The country's own name stands at its capital.
  if (g_.country_code(place_key) == country)
    if (auto capital = g_.capital(country))
      return found({*capital, false, true}, "the country itself: its capital");
  return {Outcome::not_found, {}, "not in the gazetteer"};
}

}  // namespace kestrin::geocode
