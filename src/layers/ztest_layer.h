// The z-test layers: ztest.txt from the fractional pass (ZSCORE, EXPECTED,
// OBSERVED, ordered by WORDCOUNT through wordcount.ntx on "-wordcount") and
// iztest.txt from the whole-number pass (IZSCORE, IEXP, IOBS, ordered by
// IWORDC through iwordc.ntx on "-iwordc"), from the location table open and
// current in work area 1.
//
// The filter PATCOUNT >= VSIZE is set, the header line emitted, then the
// index built; locations follow from the largest count down, equal counts in
// record order; records marked deleted are written like all others.
//
// Colour (the first that holds; z, E the stored values):
//   z > 1.96, E >= 5 DarkGreen (level 1)   z < -1.96, E >= 5 DarkRed (level 1)
//   z > 0, E < 5     LimeGreen             z < 0, E < 5      OrangeRed
//   0 < z <= 1.96, E >= 5 LightGreen       -1.96 <= z < 0, E >= 5 Orange
//   otherwise (z = 0) Grey
// then with E >= 5: |z| > 2.576 gives level 2, |z| > 3.29 level 3.
// Description: "N of patents = " count "; top-" VPERC "% (obs/exp)=(" O "/" E
// ")" and one "*" per level; O is STR(O,5,1) (STR(O,5,0) in iztest.txt) and E
// is STR(E,5,1), both left-trimmed.
//
// On exit: the location table current with its new index controlling, the
// filter set, at its end; spooling off; temp.txt holds the spool just copied.
#pragma once

#include <cstdint>
#include <string>

#include "base/numeric.h"
#include "run/context.h"
#include "run/stages.h"

namespace kestrin {

struct ZClass {
  const char* colour;
  int level;  // significance level 0..3: the number of "*"
};

ZClass ztest_class(const Numeric& z, const Numeric& expected);

// The z-test line's numbers where ZSCORE, EXPECTED and OBSERVED are stored
// in their own form (layers/stored_number_text.h) with three decimals in
// at most seven positions, as the location table has them: each value read
// is then an exact count of thousandths, and these give the same class and
// texts from those counts, with no number read or laid out.
// ztest_class of z and E, given in thousandths.
ZClass ztest_class_thousandths(std::int64_t z, std::int64_t expected);
// LTRIM(STR(x, 5, decimals)) of x given in thousandths, decimals 0 or 1,
// appended to out.
void append_str5_thousandths(std::string& out, std::int64_t x, int decimals);

// The description of the current location for the pass.
std::string ztest_description(const Numeric& patcount, const Numeric& vperc, const Numeric& observed,
                              const Numeric& expected, int level, Pass pass);

}  // namespace kestrin
