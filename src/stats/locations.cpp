#include "stats/locations.h"

#include <filesystem>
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
  // The geocoder's column header line, and any name that begins like it.
  areas.eval(
      [&] {
        areas.del();
        ++summary.geo_header_lines;
      },
      [&areas] { return text_eq(trim_view(areas.text_view("WORD")), "name"); });
  // Locations the geocoder could not place.
  areas.eval(
      [&] {
        if (!areas.deleted()) ++summary.geo_without_coordinates;
        areas.del();
      },
      [&areas] { return areas.num("LONGIT") == whole(0) && areas.num("LATIT") == whole(0); });
  areas.pack();
  summary.locations = areas.reccount();
  areas.go_top();
  static const std::string israel = ", Israel";
  areas.eval(
      [&areas] {
        const std::string word = areas.text("WORD");
        const std::string vcity = word.substr(0, word.find(israel)) + ", IL";
        areas.set("WORD", Value(vcity));
      },
      [&areas] { return text_contains(israel, areas.text_view("WORD")); });
  areas.go_top();
}

}  // namespace kestrin
