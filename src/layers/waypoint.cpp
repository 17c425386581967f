#include "layers/waypoint.h"

#include <filesystem>
#include <system_error>

#include "text/copy_out.h"

namespace kestrin {

namespace {

const char kSpool[] = "temp.txt";

}  // namespace

Waypoint current_waypoint(WorkAreas& areas) {
  return Waypoint{areas.num("LATIT"), areas.num("LONGIT"), areas.text("WORD"), areas.num("PATCOUNT")};
}

const std::string& header_line() {
  static const std::string header = "type,latitude,longitude,name,desc,color,n,width,end_track";
  return header;
}

std::string coordinate_text(const Numeric& degrees) { return alltrim(str(degrees)); }

std::string semicolon_name(std::string_view word) {
  std::string s(word);
  for (char& c : s)
    if (c == ',') c = ';';
  return s;
}

std::string name_text(std::string_view word) { return ltrim(trim(semicolon_name(word))); }

std::string size_text(const Numeric& patcount) { return ltrim(str(log(patcount + whole(1)))); }

std::string count_text(const Numeric& patcount) { return ltrim(str(patcount)); }

std::string waypoint_line(const Waypoint& w, std::string_view desc, std::string_view colour) {
  std::string line = "W,";
  line += coordinate_text(w.latit);
  line += ',';
  line += coordinate_text(w.longit);
  line += ',';
  line += name_text(w.word);
  line += ',';
  line += desc;
  line += ',';
  line += colour;
  line += ',';
  line += size_text(w.patcount);
  line += ",,";
  return line;
}

void write_layer_file(Run& run, std::string_view output, const std::function<void()>& body) {
  std::error_code ignored;
  std::filesystem::remove(run.file(kSpool), ignored);
  run.out.open_spool(kSpool);
  run.out.set_spooling(true);
  run.out.line(header_line());
  body();
  run.out.set_spooling(false);
  run.out.close_spool();
  // The copy-out replaces the output file whole, so an older layer file of
  // the same name never shows through.
  copy_out(run.dir, kSpool, output, run.errors);
}

}  // namespace kestrin
