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
// The pass numbers the cities (from the runs of equal keys in the city
// order while it is as built, else from the records) and the NR texts, and
// each distinct NR text is sought once, so that what a seek reaches is the
// table layer's own answer.
// When ti.dbf has no filter and no relations, where each seek would land is
// read without moving area 3 and every name's sums are made at once, adding
// the links in record order. Otherwise a location's links are summed when
// its name is first asked for, by seeks in area 3. Either way a name's
// additions are made in the walk's order, so the sums are the same numbers.
//
// gather() needs area 2 to hold temp2.dbf with a character CITY that is the
// key of its controlling order (key as wide as the field), a character NR
// and no filter, and area 3 a table with a numeric TC; otherwise it gives
// nothing and the stage walks as the table layer does. The tables of areas
// 2 and 3 must stay open and unchanged while of() is asked; of() may move
// area 3 and leaves the current area as it found it, and so does gather().
#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "base/numeric.h"
#include "stats/byte_keys.h"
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
  LinkSum of(WorkAreas& areas, std::string_view vword);

  // For the run's summary: the links whose CITY is a name asked for by
  // of() (each link once, however often its name was asked), and whether
  // NR is blank in every link (false without links).
  std::uint64_t matched_links() const;
  bool numbers_blank() const;

 private:
  // What the seek of one NR text reaches in ti.dbf.
  struct Reached {
    Numeric tc;
    bool marked = false;
  };
  LinkSums(std::size_t city_width, std::size_t nr_width) : cities_(city_width), numbers_(nr_width) {}
  const Reached& reach(WorkAreas& areas, std::uint32_t number);
  void sum_all(Table& patents);
  bool sum_all_whole();  // false, and sums_ untouched, on an overflow
  static void add(LinkSum& sum, const Reached& patent);  // one link, as the walk adds it

  ByteKeys cities_;                    // the distinct CITY texts, as stored
  std::vector<std::uint32_t> city_of_;  // by record: its city's number in cities_
  std::vector<std::uint32_t> start_;   // by city: where its links begin in links_; one more at the end
  std::vector<std::uint32_t> links_;   // record numbers, by city, ascending within each
  std::vector<std::optional<LinkSum>> sums_;  // by city, once summed
  std::vector<std::uint8_t> asked_;    // by city: 1 once of() found it
  std::set<std::string, std::less<>> unreached_;  // names whose seek lands on a CITY with a low byte
  ByteKeys numbers_;                   // the distinct NR texts
  std::vector<std::uint32_t> number_of_;  // by record: its NR's number in numbers_
  std::vector<std::optional<Reached>> reached_;  // by number in numbers_, once sought
  int tc_ = -1;                        // TC of the patents table
  std::string padded_;                 // of()'s name, padded to CITY's width
};

}  // namespace kestrin
