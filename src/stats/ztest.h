// Top-cited share and z-test of the location table, one pass per count:
// Pass::Fractional on WORDCOUNT fills TC, OBSERVED, EXPECTED, ZSCORE;
// Pass::Whole on IWORDC fills ITC, IOBS, IEXP, IZSCORE.
//
// Entry: all tables closed, area 1 current. Opens geo.dbf in area 1,
// temp2.dbf in area 2 (city.ntx on CITY), ti.dbf in area 3.
//
// Top-cited marks (the deletion marks of ti.dbf): all cleared; tc.ntx on
// "-tc"; VTOP10 := ROUND(RECCOUNT() * VPERC / 100, 0); the first VTOP10
// records from the highest TC down are marked, then every record whose TC
// equals that of the last one reached (at least the top one), so ties at the
// boundary are all marked; then nr.ntx on NR.
//
// Sums: for every location, the links whose trimmed CITY is exactly the
// trimmed name (seek in city.ntx, walk while equal); each link's NR is sought
// in ti.dbf: its TC adds to the sum, a mark adds 1 to the observed count.
// Stored: sum, observed, expected := count * VPERC / 100 (3 decimals).
//
// Z-test: a count <= 0 marks the location deleted. Otherwise p1 := O / n,
// p2 := E / n, p := (n p1 + n p2) / (2 n) on the stored O and E; p >= 1 or
// p = 0 is degenerate: console echo on, screen cleared, location marked; else
// z := (p1 - p2) / SQRT(p (1 - p) (2 / n)) is stored.
//
// Exit: area 1 current, geo.dbf without index or filter at its end; area 2
// temp2.dbf with city.ntx; area 3 ti.dbf with nr.ntx and the marks set.
#pragma once

#include "base/numeric.h"
#include "run/context.h"
#include "run/stages.h"

namespace kestrin {

// VTOP10: the number of patents to mark among `reccount`.
Numeric top_cited_count(std::uint32_t reccount, const Numeric& vperc);

struct ZTest {
  enum class Outcome { NoCount, Degenerate, Score };
  Outcome outcome = Outcome::NoCount;
  Numeric z;  // for Outcome::Score
};

// The z-test of one location from its count n and its stored O and E.
ZTest z_test(const Numeric& n, const Numeric& observed, const Numeric& expected);

}  // namespace kestrin
