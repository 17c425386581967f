#include "stats/locations.h"

#include <filesystem>
#include <optional>
#include <string>
#include <system_error>

#include "run/stages.h"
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
  // The geocoder's column header line, and any name that begins like it.
  for (locations.go_top(); !locations.eof(); locations.skip()) {
    if (!text_eq(trim_view(locations.current().text(word)), "name")) continue;
    locations.set_deleted(true, "DBDELETE");
    ++summary.geo_header_lines;
  }
  // Locations the geocoder could not place.
  const FieldRef longit = any ? locations.number_ref("LONGIT", "FIELDGET") : FieldRef{};
  std::optional<FieldRef> latit;  // read only where a longitude is 0
  const Numeric zero = whole(0);
  for (locations.go_top(); !locations.eof(); locations.skip()) {
    const Record here = locations.current();
    if (here.number(longit) != zero) continue;
    if (!latit) latit = locations.number_ref("LATIT", "FIELDGET");
    if (here.number(*latit) != zero) continue;
    if (!here.deleted()) ++summary.geo_without_coordinates;
    locations.set_deleted(true, "DBDELETE");
  }
  areas.pack();
  summary.locations = areas.reccount();
  areas.go_top();
  static const std::string israel = ", Israel";
  for (locations.go_top(); !locations.eof(); locations.skip()) {
    const std::string_view text = locations.current().text(word);
    if (!text_contains(israel, text)) continue;
    const std::string vcity = std::string(text.substr(0, text.find(israel))) + ", IL";
    locations.put(word.index, Value(vcity), "FIELDPUT");
  }
  areas.go_top();
}

}  // namespace kestrin
