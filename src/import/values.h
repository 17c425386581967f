// The checks and normal forms of the values of one row. Each check returns
// an empty text when the value is good (and sets the normal form), else
// what is wrong with it, for a bad-row message.
//
// Normal forms (all without surrounding blanks):
// - patent id: the text as given; 1 to 254 bytes of UTF-8 without control
//   bytes.
// - place: the text as given; 1 or more bytes of UTF-8 without control bytes
//   or double quotes (geo.txt has no way to carry one).
// - country: two or three ASCII letters, in capitals ("de" -> "DE").
// - state: empty, or one to three ASCII letters or digits in capitals; a
//   prefix of the country code and "-" is dropped ("US-CA" -> "CA").
// - location name: place, then a blank and the state when there is one,
//   then ", " and the country; at most kMaxName bytes (the location table's
//   WORD is 80 characters wide).
// - citation count: a whole number >= 0 of at most 18 digits; a fraction of
//   zeros is allowed ("12.0", as spreadsheets write whole numbers).
// - coordinate: empty (none), or a decimal number (optional sign, digits,
//   optional point and digits; no exponent) from -90 to 90 (latitude) or
//   -180 to 180 (longitude), given in the form kestrin keeps: rounded half
//   away from zero to 5 decimals ("52.3702157" -> "52.37022").
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kestrin::import {

inline constexpr std::size_t kMaxPatentId = 254;
inline constexpr std::size_t kMaxName = 80;

std::string check_patent(std::string_view raw, std::string& id);
std::string check_place(std::string_view raw, std::string& place);
std::string check_country(std::string_view raw, std::string& country);
std::string check_state(std::string_view raw, const std::string& country, std::string& state);
std::string check_citations(std::string_view raw, std::int64_t& count);
std::string check_coordinate(std::string_view raw, bool latitude, std::string& text);

// The location name of a place, state and country in normal form.
std::string location_name(const std::string& place, const std::string& state, const std::string& country);
// Empty, or why `name` cannot be a location name (too long).
std::string check_name(const std::string& name);

}  // namespace kestrin::import
