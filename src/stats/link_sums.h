// What the links of each location name add to the z-test sums, gathered in
// one pass over temp2.dbf in record order instead of a seek and a walk in
// city order per location (which reads the links in an order unrelated to
// where they lie, one random read each).
//
// The sums are those of the walk: for a location name VWORD (trailing
// blanks removed), the links visited from the seek of VWORD in city.ntx
// while their CITY without trailing blanks is exactly VWORD, in city order
// (equal CITY in record order); each link's NR sought in nr.ntx of ti.dbf,
// adding the TC of the record reached (0 at the end position) and 1 to the
// observed count when that record carries a top-cited mark. The seek finds
// the exactly matching CITY first, since a blank sorts before every
// printable byte, unless a CITY that begins with VWORD continues with a
// byte below the blank (after blanks or at once): then it finds that one
// and the walk visits nothing, as here.
//
// Each distinct NR text is sought once, through the work areas (area 3),
// so that what a seek reaches is the table layer's own answer. Additions are
// made in the walk's order, so the sums are the same numbers.
//
// gather() needs area 2 to hold temp2.dbf with a character CITY that is the
// key of its controlling order (key as wide as the field), a character NR
// and no filter, and area 3 a table with a numeric TC; otherwise it gives
// nothing and the stage walks as the table layer does. It leaves area 3 at
// some link's patent and area 2 where it was; the current area is 2.
#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "stats/byte_keys.h"
#include "tables/numeric.h"
#include "tables/work_areas.h"

namespace kestrin {

struct LinkSum {
  Numeric tc = whole(0);        // VTC
  Numeric observed = whole(0);  // VOBSERVED
};

class LinkSums {
 public:
  static std::optional<LinkSums> gather(WorkAreas& areas);

  // The sums of the location name vword (its trailing blanks removed).
  LinkSum of(std::string_view vword) const;

 private:
  explicit LinkSums(std::size_t city_width) : cities_(city_width) {}

  ByteKeys cities_;               // the distinct CITY texts, as stored
  std::vector<LinkSum> sums_;     // by number in cities_
  std::set<std::string, std::less<>> unreached_;  // names whose seek lands on a CITY with a low byte
};

}  // namespace kestrin
