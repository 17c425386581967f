/*
 * Sums the shares over one common denominator and rounds once, in integers throughout, so no
 * floating-point error can reach the text. fractional_count tries common_denominator first: narrow
 * does the sum in 128 bits if the denominator fits 64, otherwise wide repeats the same formula
 * with GMP.
 */
#include "import/fractional_count.h"

#include <gmp.h>

#include <numeric>

namespace kestrin::import {

namespace {

// __extension__ keeps pedantic builds from warning about the non-standard 128-bit type.
__extension__ typedef unsigned __int128 u128;

constexpr std::uint64_t kScale = 100000;  // 10^kDecimals

// The fraction needs its leading zeros back: 200005 units arrive as "2" and "5" and become
// "2.00005".
std::string units_text(std::string whole, std::string fraction) {
  while (fraction.size() < static_cast<std::size_t>(kDecimals)) fraction.insert(0, "0");
  return whole + "." + fraction;
}

std::string u128_text(u128 v) {
  if (v == 0) return "0";
  std::string s;
  while (v > 0) {
    s.insert(s.begin(), static_cast<char>('0' + static_cast<int>(v % 10)));
    v /= 10;
  }
  return s;
}

// The least common multiple of the denominators, or 0 beyond 64 bits.
std::uint64_t common_denominator(std::span<const Share> shares) {
  std::uint64_t l = 1;
  for (const Share& s : shares) {
    const std::uint64_t g = std::gcd(l, static_cast<std::uint64_t>(s.of));
    // Dividing before multiplying gives the lcm and keeps the product below 2^96.
    const u128 next = static_cast<u128>(l / g) * s.of;
    if (next > UINT64_MAX) return 0;
    l = static_cast<std::uint64_t>(next);
  }
  return l;
}

// round(N / L * 10^5) = floor((2 * N * 10^5 + L) / (2 * L)) with
// N = sum of links * (L / of); N <= links * L < 2^96, so all fits 128 bits.
std::string narrow(std::span<const Share> shares, std::uint64_t l) {
  // For 1/2 + 1/3, l is 6 and n is 3 + 2 = 5; units is 1000006 / 12 = 83333, hence "0.83333".
  u128 n = 0;
  for (const Share& s : shares) n += static_cast<u128>(s.links) * (l / s.of);
  const u128 units = (2 * n * kScale + l) / (2 * static_cast<u128>(l));
  return units_text(u128_text(units / kScale), u128_text(units % kScale));
}

struct Big {
  // mpz_init also sets the value to 0, which the sum in n starts from.
  Big() { mpz_init(v); }
  ~Big() { mpz_clear(v); }
  Big(const Big&) = delete;
  Big& operator=(const Big&) = delete;
  mpz_t v;
};

std::string wide(std::span<const Share> shares) {
  Big l, n, term, units, whole, fraction;
  mpz_set_ui(l.v, 1);
  for (const Share& s : shares) mpz_lcm_ui(l.v, l.v, s.of);
  for (const Share& s : shares) {
    mpz_divexact_ui(term.v, l.v, s.of);
    mpz_mul_ui(term.v, term.v, s.links);
    mpz_add(n.v, n.v, term.v);
  }
  mpz_mul_ui(units.v, n.v, 2 * kScale);
  // l is added as it is and doubled only afterwards; the other order would spoil the rounding.
  mpz_add(units.v, units.v, l.v);
  mpz_mul_ui(l.v, l.v, 2);
  mpz_fdiv_q(units.v, units.v, l.v);
  mpz_fdiv_qr_ui(whole.v, fraction.v, units.v, kScale);
  auto text = [](const mpz_t x) {
    // GMP asks for two bytes beyond the digits, for a sign and the NUL; the resize then cuts to
    // the real length.
    std::string s(mpz_sizeinbase(x, 10) + 2, '\0');
    mpz_get_str(s.data(), 10, x);
    s.resize(std::char_traits<char>::length(s.c_str()));
    return s;
  };
  return units_text(text(whole.v), text(fraction.v));
}

}  // namespace

std::string fractional_count(std::span<const Share> shares) {
  if (const std::uint64_t l = common_denominator(shares); l != 0) return narrow(shares, l);
  return wide(shares);
}

}  // namespace kestrin::import
