/*
 * Lays out the comma-separated waypoint lines of a layer file and brings them through the spool
 * temp.txt to the output file. write_layer_file puts the header line before whatever its body
 * writes, and a body can use emit_record_lines, which asks a callback for the line of each record,
 * for instance one built on append_waypoint_line. Where the table's bytes can be read in place,
 * the callback runs on several workers at once, so it must not change shared state; the lines
 * still go out in the order of the records given.
 */
#include "layers/waypoint.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "base/parallel.h"
#include "layers/stored_number_text.h"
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
  // Starts at the old end of the line, so the commas already there, which separate columns, are
  // kept.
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

// Trims nothing: blanks at both ends stay, unlike in name_text.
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

// Adding 1 keeps a count of 0 within the domain of the logarithm and gives it size 0.
std::string size_text(const Numeric& patcount) { return ltrim(str(log(patcount + whole(1)))); }

std::string count_text(const Numeric& patcount) { return ltrim(str(patcount)); }

namespace {

// ",<name>,<desc>,<colour>," appended.
void append_middle(std::string& line, std::string_view word, std::string_view desc, std::string_view colour) {
  line += ',';
  append_name(line, word);
  line += ',';
  line += desc;
  line += ',';
  line += colour;
  line += ',';
}

// Fills the nine columns of header_line in order; the two closing commas leave width and end_track
// empty. desc goes in unchanged, so a comma in it would shift the columns after it.
void append_line(std::string& line, const Numeric& latit, const Numeric& longit, std::string_view word,
                 const Numeric& patcount, std::string_view desc, std::string_view colour) {
  line += "W,";
  append_coordinate(line, latit);
  line += ',';
  append_coordinate(line, longit);
  append_middle(line, word, desc, colour);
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

// Returns null when the field is not in its own form or the count is outside the table; the caller
// then computes the size itself. The pointer stays valid because the table is static and constant.
const std::string* small_size_text(const Record& r, const FieldRef& patcount) {
  // The size texts of the counts below kSmall, laid out once.
  constexpr std::int64_t kSmall = 4096;
  // The language runs this initialiser once even when several workers arrive together.
  static const std::vector<std::string> texts = [] {
    std::vector<std::string> t(kSmall);
    for (std::int64_t v = 0; v < kSmall; ++v) t[static_cast<std::size_t>(v)] = size_text(whole(v));
    return t;
  }();
  const std::optional<std::int64_t> v = own_form_whole(r.text(patcount), patcount.decimals);
  // The test for negatives must come before the cast, which would turn -1 into a huge index.
  if (!v || *v < 0 || *v >= kSmall) return nullptr;
  return &texts[static_cast<std::size_t>(*v)];
}

void append_count_text(std::string& out, const Record& r, const FieldRef& patcount) {
  append_ltrimmed_str(out, r, patcount);
}

// Gives the same columns as append_line, but from the record's own bytes where possible. A change
// of layout in one has to be made in the other.
void append_waypoint_line(std::string& line, const Record& r, const WaypointFields& f, std::string_view desc,
                          std::string_view colour) {
  line += "W,";
  append_trimmed_str(line, r, f.latit);
  line += ',';
  append_trimmed_str(line, r, f.longit);
  append_middle(line, r.text(f.word), desc, colour);
  if (const std::string* size = small_size_text(r, f.patcount))
    line += *size;
  else
    line += size_text(r.number(f.patcount));
  line += ",,";
}

// The spool is closed before copy_out reads it, so that no line is still waiting to be written.
// Each call uses the same temp.txt, so two layer files cannot be written at the same time.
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

// Record numbers count from 1 and may come in any order. The result counts the lines written,
// which is less than the number of records when line_of returns false for some.
std::uint64_t emit_record_lines(Run& run, Table& locations, std::span<const std::uint32_t> records,
                                const std::function<bool(const Record&, std::string&)>& line_of) {
  std::uint64_t emitted = 0;
  std::string line;
  const std::string_view in_place = locations.file().records_in_place();
  // Without bytes in place, the records are read through the table one after another on this
  // thread.
  if (in_place.empty()) {
    for (const std::uint32_t r : records) {
      line.clear();
      if (!line_of(locations.record(r), line)) continue;
      run.out.line(line);
      ++emitted;
    }
    return emitted;
  }
  // A batch in pieces of kPiece records, each piece's lines side by side in
  // a text of its own, where each line ends (kNoLine: none).
  constexpr std::size_t kPiece = 1024;
  // At most 16384 records are laid out before their lines are written, which bounds the text held
  // in memory.
  constexpr std::size_t kBatch = 16 * kPiece;
  constexpr std::uint32_t kNoLine = UINT32_MAX;
  const auto length = static_cast<std::size_t>(locations.file().record_length());
  std::vector<std::string> texts(kBatch / kPiece);
  std::vector<std::uint32_t> ends(kBatch);
  for (std::size_t begin = 0; begin < records.size(); begin += kBatch) {
    const std::size_t size = std::min(kBatch, records.size() - begin);
    // Rounds up: 2500 records make three pieces, the last of 452.
    const std::size_t pieces = (size + kPiece - 1) / kPiece;
    parallel_for(pieces, 1, [&](std::size_t from, std::size_t to) {
      std::string one;
      for (std::size_t p = from; p < to; ++p) {
        std::string& text = texts[p];
        text.clear();
        for (std::size_t k = p * kPiece; k < std::min(size, (p + 1) * kPiece); ++k) {
          // Record 3 of length 100 starts at byte 200. The size_t operand keeps the product from
          // being computed in 32 bits, where a large file would overflow it.
          const std::size_t at = (records[begin + k] - std::size_t{1}) * length;
          one.clear();
          if (line_of(Record(in_place.substr(at, length)), one)) {
            text += one;
            // Each k belongs to one piece, so workers write different elements and need no lock.
            // An empty line that is kept ends where it starts, hence the separate mark for no
            // line.
            ends[k] = static_cast<std::uint32_t>(text.size());
          } else {
            ends[k] = kNoLine;
          }
        }
      }
    });
    // Comes after the workers have read the batch and before any of its lines go out.
    locations.require_intact(nullptr);
    // The pages the batch read may go (they are read back when needed), so
    // that a walk in key order does not come to hold the whole file.
    const auto batch = records.subspan(begin, size);
    const auto [least, most] = std::minmax_element(batch.begin(), batch.end());
    // The records may be out of order, so the range runs from the lowest to the highest: records 5
    // to 9 give offset 4 and 5 records, times the length.
    locations.file().let_go_of_pages((*least - std::size_t{1}) * length, (*most - *least + std::size_t{1}) * length);
    for (std::size_t p = 0; p < pieces; ++p) {
      const std::string_view text = texts[p];
      std::size_t start = 0;
      for (std::size_t k = p * kPiece; k < std::min(size, (p + 1) * kPiece); ++k) {
        // A dropped record added no text, so start stays where it is for the next line.
        if (ends[k] == kNoLine) continue;
        run.out.line(text.substr(start, ends[k] - start));
        start = ends[k];
        ++emitted;
      }
    }
  }
  return emitted;
}

}  // namespace kestrin
