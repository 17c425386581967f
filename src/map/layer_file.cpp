/*
 * Reads a comma-separated layer file into waypoints, tracks and a list of problems. read_layer
 * cuts the bytes into lines and gives the first to Reader::header, which fixes the column
 * positions that later lines are read by; without a usable header reading stops there.
 * Reader::line checks each later line and passes it on as a waypoint or as a point of the open
 * track. A track reaches the result only when it is closed, so finish must follow the last line. A
 * bad line is reported and skipped, and reading goes on.
 */
#include "map/layer_file.h"

#include <algorithm>
#include <optional>

#include "base/numeric.h"
#include "map/field_text.h"

namespace kestrin::map {

namespace {

constexpr char kEndOfText = 0x1A;
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
constexpr std::size_t kShownLength = 40;
constexpr std::size_t kNone = static_cast<std::size_t>(-1);

// Serves field counts and coordinate limits in messages too, not just line numbers.
std::string line_number_text(std::size_t n) { return ltrim(str(whole(static_cast<std::int64_t>(n)))); }

// A field as a message shows it: quoted, at most 40 characters, control
// bytes as "?".
std::string shown(std::string_view text) {
  std::string out = "\"";
  for (std::size_t i = 0; i < text.size() && i < kShownLength; ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    out.push_back(c < 0x20 || c == 0x7F ? '?' : static_cast<char>(c));
  }
  if (text.size() > kShownLength) out += "...";
  return out + "\"";
}

std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

// There is no quoting: n commas give n + 1 fields, so an empty line is one empty field and a
// trailing comma adds an empty one. The views point into `line`, which must outlive them.
std::vector<std::string_view> split_commas(std::string_view line) {
  std::vector<std::string_view> fields;
  std::size_t start = 0;
  for (;;) {
    const std::size_t comma = line.find(',', start);
    if (comma == std::string_view::npos) {
      fields.push_back(line.substr(start));
      return fields;
    }
    fields.push_back(line.substr(start, comma - start));
    start = comma + 1;
  }
}

// Where each known column stands in the header (kNone when absent).
struct Columns {
  std::size_t count = 0;
  std::size_t type = kNone, latitude = kNone, longitude = kNone, name = kNone, desc = kNone, color = kNone,
              n = kNone, width = kNone, end_track = kNone;
};

// Names match in any case and with blanks around them. Unknown columns are not stored but still
// count towards `count`, which the data lines must match.
std::optional<Columns> read_header(std::string_view line) {
  const std::vector<std::string_view> names = split_commas(line);
  Columns c;
  c.count = names.size();
  struct Known {
    const char* name;
    std::size_t Columns::*at;
  } const known[] = {{"type", &Columns::type},   {"latitude", &Columns::latitude}, {"longitude", &Columns::longitude},
                     {"name", &Columns::name},   {"desc", &Columns::desc},         {"color", &Columns::color},
                     {"n", &Columns::n},         {"width", &Columns::width},       {"end_track", &Columns::end_track}};
  for (std::size_t i = 0; i < names.size(); ++i) {
    const std::string name = lower(trimmed(names[i]));
    // The kNone test lets the first of two columns with the same name win.
    for (const Known& k : known)
      if (name == k.name && c.*k.at == kNone) c.*k.at = i;
  }
  if (c.type == kNone || c.latitude == kNone || c.longitude == kNone) return std::nullopt;
  return c;
}

class Reader {
 public:
  explicit Reader(LayerFile& out) : out_(out) {}

  void header(std::string_view line) {
    std::optional<Columns> c = read_header(line);
    if (!c) {
      problem(1, "the first line names no type, latitude and longitude columns; file skipped");
      return;
    }
    columns_ = *c;
    out_.has_header = true;
  }

  void line(std::size_t number, std::string_view text) {
    // Tested before the split, since an empty line would otherwise be reported for its number of
    // fields. A blank line ends the open track.
    if (trimmed(text).empty()) {
      close_track();
      return;
    }
    std::vector<std::string_view> fields = split_commas(text);
    // Must come before any use of columns_ as an index: it makes sure that each known column
    // exists in `fields`.
    if (!fit_columns(fields)) {
      problem(number, line_number_text(fields.size()) + (fields.size() == 1 ? " field" : " fields") +
                          " where the header names " + line_number_text(columns_.count) + "; line skipped");
      return;
    }
    const std::string type = lower(trimmed(fields[columns_.type]));
    // The lines skipped from here to the coordinate checks leave an open track open, so its next
    // good point still joins it.
    if (type != "w" && type != "t") {
      problem(number, "line type " + shown(fields[columns_.type]) + " is neither W nor T; line skipped");
      return;
    }
    std::optional<std::string> latitude = coordinate(number, fields[columns_.latitude], "latitude", 90);
    if (!latitude) return;
    std::optional<std::string> longitude = coordinate(number, fields[columns_.longitude], "longitude", 180);
    if (!longitude) return;
    if (type == "w") {
      waypoint(number, fields, *latitude, *longitude);
    } else {
      trackpoint(number, fields, *latitude, *longitude);
    }
  }

  void finish() { close_track(); }

 private:
  // The surplus fields of a line go to the name column, whose commas they were.
  bool fit_columns(std::vector<std::string_view>& fields) const {
    // Example: with the header type,latitude,longitude,name,desc the line "T,1,2,Paris, TX,x" has
    // six fields, a surplus of 1. Fields 3 and 4 become "Paris, TX", field 4 is erased and "x" is
    // desc again.
    if (fields.size() == columns_.count) return true;
    if (fields.size() < columns_.count || columns_.name == kNone) return false;
    const std::size_t surplus = fields.size() - columns_.count;
    const char* first = fields[columns_.name].data();
    const std::string_view& last = fields[columns_.name + surplus];
    // Works without a copy because the fields are neighbouring views of one line: the joined view
    // runs from the first piece to the end of the last, commas included.
    fields[columns_.name] = std::string_view(first, static_cast<std::size_t>(last.data() + last.size() - first));
    fields.erase(fields.begin() + static_cast<std::ptrdiff_t>(columns_.name) + 1,
                 fields.begin() + static_cast<std::ptrdiff_t>(columns_.name + surplus) + 1);
    return true;
  }

  std::optional<std::string> coordinate(std::size_t number, std::string_view field, const char* what, int limit) {
    std::optional<std::string> text = number_text(field);
    if (!text) {
      problem(number, std::string(what) + " " + shown(field) + " is not a number; line skipped");
      return std::nullopt;
    }
    // The double serves the range check only; the caller gets the text, so no digit changes. The
    // limits themselves are allowed.
    const double v = degrees(*text);
    if (v < -limit || v > limit) {
      problem(number, std::string(what) + " " + *text + " is outside -" + line_number_text(limit) + " to " +
                          line_number_text(limit) + "; line skipped");
      return std::nullopt;
    }
    return text;
  }

  // An optional number column: empty gives an empty text.
  bool size_column(std::size_t number, const std::vector<std::string_view>& fields, std::size_t at, const char* what,
                   std::string& out) {
    // True means the line may go on, with `out` left as it was when the column is absent or blank;
    // false means the problem is already reported.
    if (at == kNone || trimmed(fields[at]).empty()) return true;
    std::optional<std::string> text = number_text(fields[at]);
    if (!text) {
      problem(number, std::string(what) + " " + shown(fields[at]) + " is not a number; line skipped");
      return false;
    }
    out = *text;
    return true;
  }

  std::string column(const std::vector<std::string_view>& fields, std::size_t at) const {
    return at == kNone ? std::string() : std::string(fields[at]);
  }

  void waypoint(std::size_t number, const std::vector<std::string_view>& fields, const std::string& latitude,
                const std::string& longitude) {
    // Happens before the colour and n are checked, so even a waypoint that is then skipped ends
    // the open track.
    close_track();
    Waypoint w;
    w.latitude = latitude;
    w.longitude = longitude;
    w.name = column(fields, columns_.name);
    w.desc = column(fields, columns_.desc);
    w.line = number;
    if (columns_.color != kNone && !trimmed(fields[columns_.color]).empty()) {
      std::optional<std::string> colour = colour_text(fields[columns_.color]);
      if (!colour) {
        problem(number, "colour " + shown(fields[columns_.color]) + " is not a colour name; line skipped");
        return;
      }
      w.color = *colour;
    }
    if (!size_column(number, fields, columns_.n, "n", w.n)) return;
    // Added last, so a waypoint with a bad colour or n leaves nothing behind.
    out_.waypoints.push_back(std::move(w));
  }

  void trackpoint(std::size_t number, const std::vector<std::string_view>& fields, const std::string& latitude,
                  const std::string& longitude) {
    std::string width;
    // Checked on every point, though only the width of a track's first point is kept.
    if (!size_column(number, fields, columns_.width, "width", width)) return;
    std::string name = column(fields, columns_.name);
    // A new name starts a new track. Names are compared as written, blanks included.
    if (open_ && track_.name != name) close_track();
    if (!open_) {
      open_ = true;
      track_ = Track{};
      track_.name = std::move(name);
      track_.desc = column(fields, columns_.desc);
      track_.width = std::move(width);
      track_.line = number;
    }
    track_.points.push_back(TrackPoint{latitude, longitude});
    if (columns_.end_track != kNone) {
      const std::string_view end = trimmed(fields[columns_.end_track]);
      // The point is added before this test, so the marked point is the last of its own track.
      // Blank and "0" do not end it; another text does.
      if (!end.empty() && end != "0") close_track();
    }
  }

  void close_track() {
    if (!open_) return;
    // Cleared on both ways out, so the next point starts afresh with a new Track in place of the
    // one moved away.
    open_ = false;
    if (track_.points.size() < 2) {
      // Reported under the line of the track's first point, which may lie well before the line
      // that closed it.
      problem(track_.line, "a track of a single point draws no line; point skipped");
      return;
    }
    out_.tracks.push_back(std::move(track_));
  }

  void problem(std::size_t number, std::string what) { out_.problems.push_back(Problem{out_.file, number, std::move(what)}); }

  LayerFile& out_;
  Columns columns_;
  bool open_ = false;
  Track track_;
};

}  // namespace

std::string Problem::message() const { return file + ":" + line_number_text(line) + ": " + what; }

LayerFile read_layer(std::string file, std::string_view bytes) {
  LayerFile out;
  out.file = std::move(file);
  // The end-of-file mark, and any more of it that pads the file.
  while (!bytes.empty() && bytes.back() == kEndOfText) bytes.remove_suffix(1);
  // Left in place, the mark would stick to the first column's name, and a leading "type" would not
  // be recognised.
  if (bytes.substr(0, kByteOrderMark.size()) == kByteOrderMark) bytes.remove_prefix(kByteOrderMark.size());

  Reader reader(out);
  std::size_t number = 0;
  std::size_t start = 0;
  // A final line feed starts no further line: "a\nb\n" is two lines, as is "a\nb".
  while (start < bytes.size()) {
    std::size_t stop = bytes.find('\n', start);
    const std::size_t next = stop == std::string_view::npos ? bytes.size() : stop + 1;
    if (stop == std::string_view::npos) stop = bytes.size();
    std::string_view text = bytes.substr(start, stop - start);
    // trimmed does not remove a CR, so with CR LF ends it would otherwise stay on the last field
    // of each line.
    if (!text.empty() && text.back() == '\r') text.remove_suffix(1);
    ++number;
    if (number == 1) {
      reader.header(text);
      if (!out.has_header) return out;
    } else {
      reader.line(number, text);
    }
    start = next;
  }
  if (number == 0) {
    out.problems.push_back(Problem{out.file, 1, "the file is empty, without a header line; file skipped"});
    return out;
  }
  reader.finish();
  std::stable_sort(out.problems.begin(), out.problems.end(),
                   [](const Problem& a, const Problem& b) { return a.line < b.line; });
  return out;
}

}  // namespace kestrin::map
