// The layer files' shared line format and how a layer file is written.
//
// A layer file is one header line, then one waypoint line per location:
//   W,<latitude>,<longitude>,<name>,<desc>,<colour>,<size>,,
// Latitude and longitude: the stored N(10,5) value in its default text form,
// trimmed on both sides (-0.1275 gives -0.12750). Name: WORD with every ","
// made ";", then trailing blanks, then leading blanks/tabs/CR/LF removed.
// Size: LOG(PATCOUNT + 1) in its default text form, left-trimmed (12 gives
// 2.56). Count text: PATCOUNT's default text form, left-trimmed.
//
// write_layer_file: removes temp.txt, opens it as the spool, switches
// spooling on, emits the header line, runs `body` (which emits the waypoint
// lines), switches spooling off and closes the spool, then copies temp.txt
// out to `output` with its head trimmed. The output has the header first,
// CR LF between lines and no line break at its end.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "base/numeric.h"
#include "run/context.h"

namespace kestrin {

// The fields of a location record that every waypoint line shows.
struct Waypoint {
  Numeric latit;
  Numeric longit;
  std::string word;  // full padded text
  Numeric patcount;
};

// The waypoint fields of a location table, resolved once (LATIT, LONGIT,
// WORD, PATCOUNT, their reports in that order).
struct WaypointFields {
  explicit WaypointFields(Table& locations)
      : latit(locations.number_ref("LATIT", "FIELDGET")),
        longit(locations.number_ref("LONGIT", "FIELDGET")),
        word(locations.field_ref("WORD", "FIELDGET")),
        patcount(locations.number_ref("PATCOUNT", "FIELDGET")) {}
  FieldRef latit, longit, word, patcount;
};

const std::string& header_line();
std::string coordinate_text(const Numeric& degrees);
std::string name_text(std::string_view word);
std::string size_text(const Numeric& patcount);
std::string count_text(const Numeric& patcount);
// count_text of a record's PATCOUNT, appended to out.
void append_count_text(std::string& out, const Record& r, const FieldRef& patcount);
// size_text of a record's PATCOUNT when it is its own form and below 4,096
// (the text laid out once), else nullptr.
const std::string* small_size_text(const Record& r, const FieldRef& patcount);
// WORD with every "," replaced by ";" (blanks kept).
std::string semicolon_name(std::string_view word);
// TRIM(semicolon_name(word)), appended to out.
void append_trimmed_semicolon_name(std::string& out, std::string_view word);

std::string waypoint_line(const Waypoint& w, std::string_view desc, std::string_view colour);
// The same line of a record's fields, appended to `line` (the same bytes:
// number texts are taken from the fields' own bytes where they are the text
// shown, see layers/stored_number_text.h).
void append_waypoint_line(std::string& line, const Record& r, const WaypointFields& f, std::string_view desc,
                          std::string_view colour);

void write_layer_file(Run& run, std::string_view output, const std::function<void()>& body);

// Emits the lines of `records` of `locations`, in that order, and tells how
// many: line_of(here, line) appends the line of a record to `line` (empty)
// and tells whether it has one. The lines are laid out on the machine's
// cores a batch at a time, then emitted on the calling thread, so line_of
// is called on several threads at once and must only read. Where the
// records are not mapped, they are read and laid out one after another.
std::uint64_t emit_record_lines(Run& run, Table& locations, std::span<const std::uint32_t> records,
                                const std::function<bool(const Record&, std::string&)>& line_of);

}  // namespace kestrin
