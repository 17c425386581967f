// Reading the layer files: the header's columns, W and T lines, how tracks
// close, the appended network, and the messages on malformed lines.
#include "map/layer_file.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/test_support.h"

namespace kestrin::map {
namespace {

// Nine columns; the expected field-count messages below ("where the header names 9") and the
// positions in the handwritten lines both depend on this count and order.
const std::string kHeader = "type,latitude,longitude,name,desc,color,n,width,end_track";

// A layer file as kestrin writes it: CR LF between lines, none at the end.
std::string layer(const std::vector<std::string>& lines) {
  std::string out;
  for (std::size_t i = 0; i < lines.size(); ++i) out += (i == 0 ? "" : "\r\n") + lines[i];
  return out;
}

// Turns the problems into "file:line: text" in the order the reader recorded them. Comparing the
// whole vector therefore also catches an extra message or a changed order.
std::vector<std::string> messages(const LayerFile& f) {
  std::vector<std::string> out;
  for (const Problem& p : f.problems) out.push_back(p.message());
  return out;
}

TEST(MapLayerFile, WaypointLinesGiveTheirColumns) {
  // Commas alone separate fields: the semicolons in name and desc stay inside them. The two commas
  // at the end stand for an empty width and an empty end_track, which still count towards the
  // nine.
  const LayerFile f = read_layer("patents.txt", layer({kHeader,
                                                       "W,48.85661,2.35222,Paris; FR,N = 4;Paris; FR top-25%,orange,1.61,,",
                                                       "W,-0.12750,-179.50000,,N = 0; bottom-50%,blue,0.00,,"}));
  EXPECT_TRUE(f.has_header);
  EXPECT_TRUE(f.problems.empty()) << testing::PrintToString(messages(f));
  ASSERT_EQ(f.waypoints.size(), 2u);
  // Coordinates and n are kept as text, so trailing zeros such as those of -179.50000 survive. The
  // last member is the line number in the file, 2 for the first line after the header.
  EXPECT_EQ(f.waypoints[0], (Waypoint{"48.85661", "2.35222", "Paris; FR", "N = 4;Paris; FR top-25%", "orange", "1.61", 2}));
  EXPECT_EQ(f.waypoints[1], (Waypoint{"-0.12750", "-179.50000", "", "N = 0; bottom-50%", "blue", "0.00", 3}));
  EXPECT_TRUE(f.tracks.empty());
}

TEST(MapLayerFile, TheAppendedNetworkGivesOneTrackPerPair) {
  // The layer of a run with a link matrix, as the end-to-end fixture holds it.
  const std::string bytes =
      test::read_file(std::string(KESTRIN_FIXTURES) + "/e2e/matrix-given/patents.txt");
  const LayerFile f = read_layer("patents.txt", bytes);
  EXPECT_TRUE(f.problems.empty()) << testing::PrintToString(messages(f));
  ASSERT_EQ(f.waypoints.size(), 4u);
  EXPECT_EQ(f.waypoints[0].name, "Paris; FR");
  EXPECT_EQ(f.waypoints[0].color, "orange");
  ASSERT_EQ(f.tracks.size(), 5u);
  // The two T lines of a pair become the two points of one track, and the track keeps the number
  // of its first line, here 7.
  EXPECT_EQ(f.tracks[0], (Track{{{"52.37022", "4.89517"}, {"41.25000", "-73.50000"}},
                                "Amsterdam---Hillview NY",
                                "weight = 1",
                                "0.69",
                                7}));
  EXPECT_EQ(f.tracks[3].name, "Hillview NY---Lakeside");
  EXPECT_EQ(f.tracks[3].desc, "weight = 4");
  EXPECT_EQ(f.tracks[3].width, "1.61");
  EXPECT_EQ(f.tracks[4].name, "Jerusalem---Paris");
  EXPECT_EQ(f.tracks[4].line, 19u);
}

TEST(MapLayerFile, ALayerWithoutNetworkLinesHasNoTracks) {
  // With no T lines the track list is empty and nothing is reported: a missing network is a normal
  // run, not a malformed file.
  const LayerFile f = read_layer("ztest.txt", test::read_file(std::string(KESTRIN_FIXTURES) + "/e2e/no-links/ztest.txt"));
  EXPECT_TRUE(f.problems.empty()) << testing::PrintToString(messages(f));
  EXPECT_EQ(f.waypoints.size(), 5u);
  EXPECT_EQ(f.waypoints[3].color, "OrangeRed");
  EXPECT_EQ(f.waypoints[3].desc, "N of patents = 2; top-25% (obs/exp)=(0.0/0.2)");
  EXPECT_TRUE(f.tracks.empty());
}

TEST(MapLayerFile, HeaderNamesTheColumnsInAnyOrderAndCase) {
  // Column names are matched after trimming blanks and without regard to case. The unknown column
  // "extra" is ignored, and n, which this header does not name, comes out as an empty string
  // instead of making the line fail.
  const LayerFile f = read_layer("ztest.txt", "Name , DESC,Latitude,TYPE,longitude,color,extra\n"
                                              "Lakeside; US,d,40.5,W,-74.25,LimeGreen,x\n");
  EXPECT_TRUE(f.problems.empty()) << testing::PrintToString(messages(f));
  ASSERT_EQ(f.waypoints.size(), 1u);
  EXPECT_EQ(f.waypoints[0], (Waypoint{"40.5", "-74.25", "Lakeside; US", "d", "LimeGreen", "", 2}));
}

TEST(MapLayerFile, HowTracksClose) {
  struct Case {
    const char* what;
    std::vector<std::string> lines;
    // The sizes in file order tell a split from a merge: four points that failed to close in
    // between would give {4}, not {2, 2}.
    std::vector<std::size_t> points_per_track;
  } cases[] = {
      {"end_track closes, without an empty line between",
       {kHeader, "T,1,2,A---B,weight = 1,,,0.69,", "T,3,4,A---B,weight = 1,,,0.69,1", "T,5,6,A---B,weight = 1,,,0.69,",
        "T,7,8,A---B,weight = 1,,,0.69,1"},
       {2, 2}},
      {"an empty line closes", {kHeader, "T,1,2,A,,,,,", "T,3,4,A,,,,,", "T,5,6,A,,,,,", "", "T,7,8,A,,,,,", "T,9,9,A,,,,,"}, {3, 2}},
      {"a line of blanks is empty", {kHeader, "T,1,2,A,,,,,", "T,3,4,A,,,,,", "   ", "T,7,8,A,,,,,", "T,9,9,A,,,,,"}, {2, 2}},
      {"another name closes", {kHeader, "T,1,2,A,,,,,", "T,3,4,A,,,,,", "T,5,6,B,,,,,", "T,7,8,B,,,,,"}, {2, 2}},
      {"a W line closes", {kHeader, "T,1,2,A,,,,,", "T,3,4,A,,,,,", "W,0,0,X,,red,1,,", "T,7,8,A,,,,,", "T,9,9,A,,,,,"}, {2, 2}},
      {"end_track 0 does not close", {kHeader, "T,1,2,A,,,,,0", "T,3,4,A,,,,,0", "T,5,6,A,,,,,1"}, {3}},
      {"the end of the file closes", {kHeader, "T,1,2,A,,,,,", "T,3,4,A,,,,,"}, {2}},
      {"empty lines between pairs", {kHeader, "", "T,1,2,A,,,,,", "T,3,4,A,,,,,1", "", "", "T,1,2,B,,,,,", "T,3,4,B,,,,,1", ""}, {2, 2}},
  };
  for (const Case& c : cases) {
    const LayerFile f = read_layer("t.txt", layer(c.lines));
    EXPECT_TRUE(f.problems.empty()) << c.what << ": " << testing::PrintToString(messages(f));
    // Sizes are collected before comparing, so one check covers the number of tracks as well as
    // the points in each.
    std::vector<std::size_t> sizes;
    for (const Track& t : f.tracks) sizes.push_back(t.points.size());
    EXPECT_EQ(sizes, c.points_per_track) << c.what;
  }
}

TEST(MapLayerFile, ATrackTakesNameDescAndWidthOfItsFirstLine) {
  // The second line keeps the name, because another name would start a new track, but changes desc
  // and width. Its 9.99 and "other" must not show up; the track's line is 2, that of its first
  // point.
  const LayerFile f = read_layer("t.txt", layer({kHeader, "T,1,2,A---B,weight = 4,,,1.61,", "T,3,4,A---B,other,,,9.99,1"}));
  ASSERT_EQ(f.tracks.size(), 1u);
  EXPECT_EQ(f.tracks[0], (Track{{{"1", "2"}, {"3", "4"}}, "A---B", "weight = 4", "1.61", 2}));
}

TEST(MapLayerFile, ShortNamesWithCommasKeepThem) {
  // A track line's short names are written as they are, commas and all.
  const LayerFile f = read_layer("t.txt", layer({kHeader, "T,1,2,Saint-Denis, La Plaine---Lyon,weight = 2,,,1.10,",
                                                 "T,3,4,Saint-Denis, La Plaine---Lyon,weight = 2,,,1.10,1"}));
  // Splitting at commas gives ten fields here against nine in the header, yet no field-count
  // message may appear. The surplus has to go to the name, with desc and width still found in
  // their places after it.
  EXPECT_TRUE(f.problems.empty()) << testing::PrintToString(messages(f));
  ASSERT_EQ(f.tracks.size(), 1u);
  EXPECT_EQ(f.tracks[0].name, "Saint-Denis, La Plaine---Lyon");
  EXPECT_EQ(f.tracks[0].desc, "weight = 2");
  EXPECT_EQ(f.tracks[0].width, "1.10");
}

TEST(MapLayerFile, LineEndsEndOfTextMarkAndByteOrderMark) {
  // One valid line reused in the cases, so that what differs between them is the ending alone.
  const std::string w = "W,1.00000,2.00000,A; XX,d,red,0.69,,";
  struct Case {
    const char* what;
    std::string bytes;
    std::size_t waypoints;
  } cases[] = {
      {"LF only", kHeader + "\n" + w + "\n" + w + "\n", 2},
      {"CR LF with a final line break", kHeader + "\r\n" + w + "\r\n" + w + "\r\n", 2},
      {"0x1A right after the last line", kHeader + "\r\n" + w + "\x1a", 1},
      {"0x1A after the last line break", kHeader + "\r\n" + w + "\r\n\x1a", 1},
      {"a run of 0x1A at the end", kHeader + "\r\n" + w + "\r\n" + w + "\x1a\x1a\x1a", 2},
      {"byte order mark", "\xEF\xBB\xBF" + kHeader + "\r\n" + w, 1},
  };
  for (const Case& c : cases) {
    // A mark or byte order mark that is not removed would show up here: at the front it would
    // spoil the first column's name and with it the header; at the end, after the last break, it
    // would count as a malformed line of its own.
    const LayerFile f = read_layer("t.txt", c.bytes);
    EXPECT_TRUE(f.has_header) << c.what;
    EXPECT_TRUE(f.problems.empty()) << c.what << ": " << testing::PrintToString(messages(f));
    EXPECT_EQ(f.waypoints.size(), c.waypoints) << c.what;
    if (!f.waypoints.empty()) {
      // The n of the last waypoint shows that its columns still fall into place next to the end of
      // the file.
      EXPECT_EQ(f.waypoints.back().n, "0.69") << c.what;
    }
  }
}

// A 0x1A before the end of the file ends nothing: it is a byte of its line
// (a location name may hold one, and the network is appended whole), and
// the lines after it are read.
TEST(MapLayerFile, A0x1ABeforeTheEndIsAByteOfItsLine) {
  const std::string w = "W,1.00000,2.00000,A; XX,d,red,0.69,,";
  const LayerFile f = read_layer("t.txt", layer({kHeader, w, "\x1a" "garbage,,", "W,3,4,B\x1a; XX,d,red,1,,",
                                                 "T,1,2,A---B,w,,,0.69,", "T,3,4,A---B,w,,,0.69,1", w + "\x1a"}));
  EXPECT_EQ(messages(f), (std::vector<std::string>{"t.txt:3: 3 fields where the header names 9; line skipped"}));
  ASSERT_EQ(f.waypoints.size(), 3u);
  EXPECT_EQ(f.waypoints[1].name, "B\x1a; XX");
  EXPECT_EQ(f.waypoints[2].name, "A; XX");
  EXPECT_EQ(f.tracks.size(), 1u);
}

TEST(MapLayerFile, NumbersAsJsonReadsThem) {
  // JSON allows no leading zeros, and the page writes these texts into its data as bare numbers.
  // So 007.50 becomes 7.50 and -00.25 becomes -0.25, while a single zero before the point stays.
  // Blanks around a number are trimmed.
  const LayerFile f = read_layer("t.txt", layer({kHeader, "W, 007.50 ,-00.25,A,d,red,  2 ,,", "W,0,-0.0,B,d,red,,,"}));
  ASSERT_EQ(f.waypoints.size(), 2u) << testing::PrintToString(messages(f));
  EXPECT_EQ(f.waypoints[0].latitude, "7.50");
  EXPECT_EQ(f.waypoints[0].longitude, "-0.25");
  EXPECT_EQ(f.waypoints[0].n, "2");
  EXPECT_EQ(f.waypoints[1].latitude, "0");
  EXPECT_EQ(f.waypoints[1].longitude, "-0.0");
  // An empty n is accepted and stays empty; the page data then holds null in its place.
  EXPECT_EQ(f.waypoints[1].n, "");
}

TEST(MapLayerFile, MalformedLinesAreReportedWithFileAndLineAndSkipped) {
  const LayerFile f = read_layer(
      "ztest.txt",
      layer({kHeader,
             "W,40.50000,-74.25000,Good; US,d,LimeGreen,2.56,,",        // 2
             "W,40.50000,-74.25000,Short",                              // 3
             "X,40.50000,-74.25000,A,d,red,1,,",                        // 4
             "W,4O.5,-74.25000,A,d,red,1,,",                            // 5
             "W,90.00001,-74.25000,A,d,red,1,,",                        // 6
             "W,40.5,-180.5,A,d,red,1,,",                               // 7
             "W,40.5,1e3,A,d,red,1,,",                                  // 8
             "W,40.5,-74.25,A,d,re d,1,,",                              // 9
             "W,40.5,-74.25,A,d,\"><script>,1,,",                       // 10
             "W,40.5,-74.25,A,d,red,big,,",                             // 11
             "T,1,2,A---B,weight = 1,,,wide,",                          // 12
             "T,1,2,A---B,weight = 1,,,0.69,",                          // 13
             "",                                                        // 14
             "W,-90,180,Last; XX,d,#12ab,0.69,,",                       // 15
             "W,.5,1.,A,d,red,1,,"}));                                  // 16
  EXPECT_EQ(messages(f), (std::vector<std::string>{
                             "ztest.txt:3: 4 fields where the header names 9; line skipped",
                             "ztest.txt:4: line type \"X\" is neither W nor T; line skipped",
                             "ztest.txt:5: latitude \"4O.5\" is not a number; line skipped",
                             "ztest.txt:6: latitude 90.00001 is outside -90 to 90; line skipped",
                             "ztest.txt:7: longitude -180.5 is outside -180 to 180; line skipped",
                             "ztest.txt:8: longitude \"1e3\" is not a number; line skipped",
                             "ztest.txt:9: colour \"re d\" is not a colour name; line skipped",
                             "ztest.txt:10: colour \"\"><script>\" is not a colour name; line skipped",
                             "ztest.txt:11: n \"big\" is not a number; line skipped",
                             "ztest.txt:12: width \"wide\" is not a number; line skipped",
                             "ztest.txt:13: a track of a single point draws no line; point skipped",
                             "ztest.txt:16: latitude \".5\" is not a number; line skipped",
                         }));
  ASSERT_EQ(f.waypoints.size(), 2u);
  EXPECT_EQ(f.waypoints[0].name, "Good; US");
  EXPECT_EQ(f.waypoints[1].name, "Last; XX");
  EXPECT_EQ(f.waypoints[1].color, "#12ab");
  EXPECT_TRUE(f.tracks.empty());
}

TEST(MapLayerFile, AMessageShowsAtMostFortyCharactersAndNoControls) {
  // The escape byte is shown as "?". The cut comes after 40 characters: 5 for "?[31m", 26 for the
  // alphabet and 9 for "abcdefghi", followed by three dots.
  const LayerFile f = read_layer("t.txt", layer({kHeader, "W,\x1b[31mabcdefghijklmnopqrstuvwxyzabcdefghijklmnop,1,A,d,red,1,,"}));
  EXPECT_EQ(messages(f), (std::vector<std::string>{
                             "t.txt:2: latitude \"?[31mabcdefghijklmnopqrstuvwxyzabcdefghi...\" is not a number; line skipped"}));
}

TEST(MapLayerFile, FilesWithoutAHeader) {
  // A data line in first place is not taken for a header, and shortened names such as "lat" do not
  // count as the required columns. In both cases the file is given up with one message, not one
  // for each line.
  struct Case {
    std::string bytes;
    std::string message;
  } cases[] = {
      {"", "t.txt:1: the file is empty, without a header line; file skipped"},
      {"W,1,2,A,d,red,1,,\r\nW,1,2,A,d,red,1,,", "t.txt:1: the first line names no type, latitude and longitude columns; file skipped"},
      {"type,lat,lon,name\r\nW,1,2,A", "t.txt:1: the first line names no type, latitude and longitude columns; file skipped"},
  };
  for (const Case& c : cases) {
    const LayerFile f = read_layer("t.txt", c.bytes);
    EXPECT_FALSE(f.has_header);
    EXPECT_EQ(messages(f), std::vector<std::string>{c.message});
    EXPECT_TRUE(f.waypoints.empty());
  }
}

TEST(MapLayerFile, AHeaderAloneIsAnEmptyLayer) {
  // The reader has no complaint about a header without lines. That such a layer shows nothing is
  // told later, by the program, which reports a file of this kind as having no town.
  const LayerFile f = read_layer("t.txt", kHeader);
  EXPECT_TRUE(f.has_header);
  EXPECT_TRUE(f.problems.empty());
  EXPECT_TRUE(f.waypoints.empty());
  EXPECT_TRUE(f.tracks.empty());
}

}  // namespace
}  // namespace kestrin::map
