#include "stats/locations.h"

#include <filesystem>
#include <string>
#include <system_error>

#include "run/stages.h"
#include "stats/record_scan.h"
#include "tables/catalogue.h"
#include "tables/text_compare.h"

namespace kestrin {

namespace {

const char kGeocoderText[] = "geo2.txt";

}  // namespace

void build_locations_first_half(Run& run) {
  WorkAreas& areas = run.areas;
  areas.select(1);
  std::error_code ignored;
  std::filesystem::remove(run.file(std::string(tables::kTemp) + ".dbf"), ignored);
  areas.create_structure(tables::kTemp);
  append_structure(areas, geo2_structure());
  areas.create_from(tables::kGeo2, tables::kTemp);
  areas.append_delimited(kGeocoderText);
  areas.use(tables::kTemp);
  append_structure(areas, location_structure_rest());
  areas.create_from(tables::kGeo, tables::kTemp);
}

void build_locations_second_half(Run& run) {
  WorkAreas& areas = run.areas;
  RunSummary& summary = run.summary;
  areas.append_delimited(kGeocoderText);
  summary.geo_lines = areas.reccount();
  Table& locations = areas.in_use("DBEVAL");
  const bool any = locations.reccount() > 0;  // the fields are read at the first record
  const FieldRef word = any ? locations.field_ref("WORD", "FIELDGET") : FieldRef{};
  // Each pass finds its records first (on the cores where the table is
  // mapped), then changes them in record order, as a walk would.
  const auto mark = [&locations](std::uint32_t r) {
    locations.go_to(r);
    locations.set_deleted(true, "DBDELETE");
  };
  // The geocoder's column header line, and any name that begins like it.
  for (const std::uint32_t r : records_where(locations, [&word](const Record& here) {
         return text_eq(trim_view(here.text(word)), "name");
       })) {
    mark(r);
    ++summary.geo_header_lines;
  }
  // Locations the geocoder could not place; LATIT is read only where a
  // longitude is 0, at the first such location.
  const FieldRef longit = any ? locations.number_ref("LONGIT", "FIELDGET") : FieldRef{};
  const Numeric zero = whole(0);
  const std::vector<std::uint32_t> no_longitude =
      records_where(locations, [&](const Record& here) { return here.number(longit) == zero; });
  if (!no_longitude.empty()) {
    const FieldRef latit = locations.number_ref("LATIT", "FIELDGET");
    for (const std::uint32_t r : no_longitude) {
      const Record here = locations.record(r);
      if (here.number(latit) != zero) continue;
      if (!here.deleted()) ++summary.geo_without_coordinates;
      mark(r);
    }
  }
  areas.pack();
  summary.locations = areas.reccount();
  areas.go_top();
  static const std::string israel = ", Israel";
  for (const std::uint32_t r :
       records_where(locations, [&word](const Record& here) { return text_contains(israel, here.text(word)); })) {
    locations.go_to(r);
    const std::string_view text = locations.current().text(word);
    const std::string vcity = std::string(text.substr(0, text.find(israel))) + ", IL";
    locations.put(word.index, Value(vcity), "FIELDPUT");
  }
  areas.go_top();
}

}  // namespace kestrin
