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
// observed count when that record carries a top-cited mark.
//
// The city order falls into runs of links of one CITY text; the walk of a
// name visits the run that begins where its seek lands, when that run's
// CITY is the name. The seek lands on the run of the name padded with
// blanks, unless a CITY that begins with the name continues (after blanks
// or at once) with a byte below the blank, which sorts first: such names
// are noted as the runs are numbered. Where CITY is wider than the keys
// (256 bytes), the seek itself is asked. Each run's sums are made once, adding its links in
// record order, which within a run is the walk's order, so the sums are the
// same numbers; each NR is looked up where a seek would land in ti.dbf
// (Table::look_up_texts), so that what it reaches is the table layer's own
// answer: each link's own, on the cores, where a look-up makes no report
// (no filter, a character key, both tables mapped), else each distinct NR
// text once, in the order first met, with the seeks' reports.
//
// The links are read when a name first finds a run of links, and there the
// walk's reports are made, as the walk makes them at its first link: NR
// missing in temp2.dbf, nr.ntx sought with the other kind of value, TC
// missing in ti.dbf or not a number.
//
// The tables: temp2.dbf in area 2, ti.dbf in area 3 (an empty area is the
// report "Workarea not in use" where the walk would seek in it). Precondition:
// temp2.dbf has no filter, and its controlling order, if any, is on CITY, as
// the z-test builds it (city.ntx); without one no name finds a link, as a
// seek then finds none. Both tables must stay open and unchanged (but for
// moves of ti.dbf) while of() is asked; of() leaves the current area as it
// found it.
#pragma once

#include <cstdint>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/numeric.h"
#include "stats/byte_keys.h"
#include "tables/table.h"
#include "tables/work_areas.h"

namespace kestrin {

struct LinkSum {
  Numeric tc = whole(0);        // VTC
  Numeric observed = whole(0);  // VOBSERVED
};

class LinkSums {
 public:
  explicit LinkSums(WorkAreas& areas);

  static constexpr std::uint32_t kNone = UINT32_MAX;

  // The sums of the location name vword (its trailing blanks removed):
  // of_run(run_of(vword)).
  LinkSum of(std::string_view vword);
  // The run that a seek of vword walks, or kNone; the seek's reports where
  // it would make them.
  std::uint32_t run_of(std::string_view vword);
  // The sums of a run (kNone: none), the links read and summed at the first.
  LinkSum of_run(std::uint32_t run);
  // Whether runs_of() may be asked: the runs are then found by their CITY
  // texts alone, no seek made and none reported.
  bool finds_at_once() const { return ordered_ && whole_keys_; }
  // Whether the links have been read and summed (at the first run asked).
  bool summed() const { return summed_; }
  // run_of() of each name, on the machine's cores. Precondition: finds_at_once().
  std::vector<std::uint32_t> runs_of(std::span<const std::string_view> vwords) const;

  // For the run's summary: the links whose CITY is a name asked for by
  // of() (each link once, however often its name was asked); and whether NR
  // is blank in every link where the sums could ever find a patent (CITY
  // and NR text fields, city.ntx on the whole of CITY, TC of ti.dbf a
  // number; false without links).
  std::uint64_t matched_links() const;
  bool numbers_blank() const { return numbers_blank_; }

 private:
  // run_of() where finds_at_once(), padded: a buffer for vword padded.
  std::uint32_t run_by_city(std::string_view vword, std::string& padded) const;
  // The links read, each distinct NR looked up, every run's sums made.
  void sum_runs();
  bool sum_runs_whole(const std::vector<Numeric>& tc_of, const std::vector<std::uint8_t>& marked,
                      const std::vector<std::uint32_t>& number_of);

  // run_at_, run_links_, run_cities_ and unreached_ where the keys of the
  // city order are the whole of CITY.
  void runs_of_whole_keys(const Order& order);

  // The table of the area, or the report of an empty one (which ends the run).
  Table& table(int area, const char* operation);

  WorkAreas& areas_;
  Table* links_;
  FieldRef city_;
  bool whole_keys_ = false;            // city.ntx keys are the whole of CITY
  ByteKeys run_cities_{1};             // where whole_keys_: the CITY of each run, by run
  std::set<std::string, std::less<>> unreached_;  // names whose seek lands on a CITY with a low byte
  bool ordered_ = false;               // city.ntx controls temp2.dbf
  std::vector<std::uint32_t> run_at_;  // by record: its run (kNone for none)
  std::vector<std::uint32_t> run_links_;  // by run: its links
  std::vector<LinkSum> sums_;          // by run, once summed
  std::vector<std::uint8_t> asked_;    // by run: 1 once of() found it
  bool summed_ = false;
  bool numbers_blank_ = false;
  std::string padded_;                 // of()'s name, padded to CITY's width
};

}  // namespace kestrin
