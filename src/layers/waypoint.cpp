#include "layers/waypoint.h"

#include <filesystem>
#include <system_error>

#include "text/copy_out.h"

namespace kestrin {

namespace {

const char kSpool[] = "temp.txt";

}  // namespace

const std::string& header_line() {
  static const std::string header = "type,latitude,longitude,name,desc,color,n,width,end_track";
  return header;
}

namespace {

// LTRIM(TRIM(s)) as a view of s.
std::string_view trimmed(std::string_view s) { return ltrim_view(trim_view(s)); }

// Appends text with every "," made ";".
void append_semicolons(std::string& line, std::string_view text) {
  const std::size_t at = line.size();
  line += text;
  for (std::size_t i = at; i < line.size(); ++i)
    if (line[i] == ',') line[i] = ';';
}

// The name text (see the header), appended. "," and ";" are neither blanks
// nor tabs, so trimming first is the same.
void append_name(std::string& line, std::string_view word) { append_semicolons(line, trimmed(word)); }

void append_coordinate(std::string& line, const Numeric& degrees) { line += trimmed(str(degrees)); }

}  // namespace

std::string coordinate_text(const Numeric& degrees) { return std::string(trimmed(str(degrees))); }

std::string semicolon_name(std::string_view word) {
  std::string s;
  append_semicolons(s, word);
  return s;
}

void append_trimmed_semicolon_name(std::string& out, std::string_view word) {
  append_semicolons(out, trim_view(word));
}

std::string name_text(std::string_view word) {
  std::string s;
  append_name(s, word);
  return s;
}

std::string size_text(const Numeric& patcount) { return ltrim(str(log(patcount + whole(1)))); }

std::string count_text(const Numeric& patcount) { return ltrim(str(patcount)); }

namespace {

void append_line(std::string& line, const Numeric& latit, const Numeric& longit, std::string_view word,
                 const Numeric& patcount, std::string_view desc, std::string_view colour) {
  line += "W,";
  append_coordinate(line, latit);
  line += ',';
  append_coordinate(line, longit);
  line += ',';
  append_name(line, word);
  line += ',';
  line += desc;
  line += ',';
  line += colour;
  line += ',';
  line += size_text(patcount);
  line += ",,";
}

}  // namespace

std::string waypoint_line(const Waypoint& w, std::string_view desc, std::string_view colour) {
  std::string line;
  line.reserve(64 + w.word.size() + desc.size());
  append_line(line, w.latit, w.longit, w.word, w.patcount, desc, colour);
  return line;
}

void append_waypoint_line(std::string& line, const Record& r, const WaypointFields& f, std::string_view desc,
                          std::string_view colour) {
  append_line(line, r.number(f.latit), r.number(f.longit), r.text(f.word), r.number(f.patcount), desc, colour);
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
