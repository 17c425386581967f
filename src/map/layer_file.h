// Reading a layer file (patents.txt, ipatents.txt, ztest.txt, iztest.txt):
// GPS Visualizer's plain-text input as kestrin writes it.
//
// Line 1 is the header: comma-separated column names (any case, blanks
// around them allowed); "type", "latitude" and "longitude" must be among
// them, and "name", "desc", "color", "n", "width", "end_track" are read when
// present. Every later line is split at its commas into the header's columns;
// a line with more fields than the header gives the surplus to the name
// column (a track line's short names keep their commas), a line with fewer is
// malformed. Lines end in LF or CR LF; 0x1A bytes at the very end (the
// end-of-file mark) are dropped, and one before the end is a byte of its
// line like any other (a location name may hold one); a UTF-8 byte order
// mark before the header is dropped.
//   W lines: one waypoint each.
//   T lines: points of a track. A track closes at a T line whose end_track is
//     set (anything but empty or "0"), at an empty line, at a W line, at a T
//     line of another name, and at the end of the file. Name, desc and width
//     are the first line's. A track of a single point draws nothing and is
//     reported.
// A malformed line (wrong field count, unknown type, latitude or longitude
// that is no number or out of range, n or width that is no number, colour that
// is no colour) is skipped and reported with its line number; reading goes on.
// A file without a header is reported at line 1 and gives no objects.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace kestrin::map {

struct Problem {
  std::string file;
  std::size_t line = 0;
  std::string what;
  // "patents.txt:7: 3 fields where the header names 9; line skipped"
  std::string message() const;
};

// Numbers are kept as their texts in JSON form (see field_text.h).
struct Waypoint {
  std::string latitude, longitude;
  std::string name, desc;  // bytes as in the file
  std::string color;       // empty when the column is empty or missing
  std::string n;           // empty when the column is empty or missing
  std::size_t line = 0;
  bool operator==(const Waypoint&) const = default;
};

struct TrackPoint {
  std::string latitude, longitude;
  bool operator==(const TrackPoint&) const = default;
};

struct Track {
  std::vector<TrackPoint> points;  // two or more
  std::string name, desc, width;   // of its first line; width may be empty
  std::size_t line = 0;            // its first line
  // Tracks are equal when they draw the same (the line numbers may differ).
  bool operator==(const Track& o) const {
    return points == o.points && name == o.name && desc == o.desc && width == o.width;
  }
};

struct LayerFile {
  std::string file;          // its name, as the messages give it
  bool has_header = false;
  std::vector<Waypoint> waypoints;
  std::vector<Track> tracks;
  std::vector<Problem> problems;  // in line order
};

LayerFile read_layer(std::string file, std::string_view bytes);

}  // namespace kestrin::map
