// Numeric values and their text forms: the only place in the program that
// turns numbers into text or text into numbers.
//
// A Numeric is a whole number (exact 64-bit) or a decimal number (double),
// with a display width (positions before the point, sign included) and a
// count of decimals; both matter only to str(x) without a width. Arithmetic
// follows the result rules of the xBase run-time: whole op whole stays whole
// for + - *, any decimal operand makes a decimal result, / is always decimal
// with 2 decimals, division by zero gives the whole number 0.
//
// Text layout (str, field_text) rounds half away from zero on the exact
// decimal expansion of the value, read to 16 significant digits (later digits
// count as 0); a rounding 4 followed by 9s up to the 16th significant digit
// and a 17th of 2 or more counts as 5, so 8.995 (a double just below it)
// shows 9.00 with two decimals. A text that does not fit is all asterisks.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kestrin {

struct Numeric {
  enum class Kind { Whole, Decimal };
  Kind kind = Kind::Whole;
  std::int64_t whole = 0;  // the value when kind == Whole
  double decimal = 0.0;    // the value when kind == Decimal
  int width = 10;          // display width
  int decimals = 0;        // always 0 for a whole number

  bool is_whole() const { return kind == Kind::Whole; }
  double value() const { return is_whole() ? static_cast<double>(whole) : decimal; }
};

// A whole number with the default display width (10, or 20 beyond +-1e9).
Numeric whole(std::int64_t v);
// A decimal number with `decimals` decimals and the default display width
// (10, or 20 when v > 9999999999 or v < -999999999) unless one is given.
Numeric decimal(double v, int decimals, int width = 0);

// The default display width of a whole number / a decimal number of value v.
int default_whole_width(std::int64_t v);
int default_decimal_width(double v);

// (Defined here: every number read or computed is made by these.)
inline int default_whole_width(std::int64_t v) { return (v >= 1000000000 || v <= -1000000000) ? 20 : 10; }
inline int default_decimal_width(double v) { return (v > 9999999999.0 || v < -999999999.0) ? 20 : 10; }

inline Numeric whole(std::int64_t v) {
  Numeric n;
  n.kind = Numeric::Kind::Whole;
  n.whole = v;
  n.width = default_whole_width(v);
  n.decimals = 0;
  return n;
}

inline Numeric decimal(double v, int decimals, int width) {
  Numeric n;
  n.kind = Numeric::Kind::Decimal;
  n.decimal = v;
  n.width = width > 0 ? width : default_decimal_width(v);
  n.decimals = decimals > 0 ? decimals : 0;
  return n;
}

Numeric operator+(const Numeric& a, const Numeric& b);
Numeric operator-(const Numeric& a, const Numeric& b);
Numeric operator*(const Numeric& a, const Numeric& b);
Numeric operator/(const Numeric& a, const Numeric& b);
Numeric operator-(const Numeric& a);  // sign reversed, kind, width and decimals kept

// Comparisons by value only, exactly (1 == 1.0); nothing equals or is
// below a NaN.
bool equal_mixed(const Numeric& a, const Numeric& b);  // one whole, one decimal
bool less_mixed(const Numeric& a, const Numeric& b);
inline bool operator==(const Numeric& a, const Numeric& b) {
  if (a.kind != b.kind) return equal_mixed(a, b);
  return a.is_whole() ? a.whole == b.whole : a.decimal == b.decimal;
}
inline bool operator<(const Numeric& a, const Numeric& b) {
  if (a.kind != b.kind) return less_mixed(a, b);
  return a.is_whole() ? a.whole < b.whole : a.decimal < b.decimal;
}
inline bool operator!=(const Numeric& a, const Numeric& b) { return !(a == b); }
inline bool operator>(const Numeric& a, const Numeric& b) { return b < a; }
inline bool operator<=(const Numeric& a, const Numeric& b) { return !(b < a); }
inline bool operator>=(const Numeric& a, const Numeric& b) { return !(a < b); }

// STR(x): the default text form, width (at most 90) plus "." and decimals
// when there are any. STR(x, w): w positions, no decimals. STR(x, w, d): w
// positions, d decimals (a negative d counts 0; a w of 1 shows none). A w
// of 0 or less means 10. A text that does not fit is all asterisks.
std::string str(const Numeric& x);
std::string str(const Numeric& x, int w);
std::string str(const Numeric& x, int w, int d);

// The layout of x in exactly `size` positions with `decimals` decimals, or
// std::nullopt when it does not fit (callers then use asterisks). Not
// finite, a size below 1, or integer digits plus sign beyond the positions
// before the point never fit; a magnitude below 1 needs its 0 there.
std::optional<std::string> layout(const Numeric& x, int size, int decimals);
// The layout of x in exactly `size` positions (as layout()), written to
// out[0..size); false (out unchanged) when it does not fit.
bool layout_to(const Numeric& x, int size, int decimals, char* out);

// LTRIM: drops leading blanks, tabs, CRs and LFs. TRIM: drops trailing blanks (32 only).
std::string ltrim(std::string_view s);
std::string trim(std::string_view s);
std::string_view ltrim_view(std::string_view s);  // LTRIM, as a view of s
std::string_view trim_view(std::string_view s);   // TRIM, as a view of s
// LTRIM(TRIM(s)).
std::string alltrim(std::string_view s);

// VAL(s): skip leading blanks/tabs/CR/LF, optional sign, digits with at most
// one ".", stop at the first other character; no digits give 0. Without a
// "." a whole number (width = length of s when s has 1 to 10 characters, else
// the default; beyond 64 bits a decimal with 0 decimals); with one a decimal
// number with as many decimals as digits after the point, default width.
Numeric val(std::string_view s);

// ROUND(x, 0): whole, halves away from zero, computed as
// trunc((x*10 +-5) / 10 * (1 + 2^-52)); beyond 64 bits it stays a decimal.
Numeric round0(const Numeric& x);
Numeric log(const Numeric& x);     // LOG: natural log, 2 decimals; x <= 0 gives -infinity
Numeric sqrt(const Numeric& x);    // SQRT: 2 decimals; x <= 0 gives 0.00
Numeric abs(const Numeric& x);     // ABS

// Numeric fields of a table: N(len, dec).
// The field text of x: layout(x, len, dec), or std::nullopt when it does not
// fit (the caller stores len asterisks and reports the data-width error).
std::optional<std::string> field_text(const Numeric& x, int len, int dec);
// The value of a field text: read as VAL; blanks and asterisks read as 0.
// Kind, width and decimals follow the field: N(len,dec>0) -> decimal, width
// len-dec-1; N(len) -> whole, width len; N(len) whose text has a "." ->
// decimal, width len, 0 decimals.
Numeric read_field(std::string_view text, int len, int dec);

}  // namespace kestrin
