// The exported files' own rules: the counts read from the layers'
// descriptions, the GeoJSON features of each kind of line, and Pajek's
// square and names.
#include <gtest/gtest.h>

#include <string>

#include "export/description.h"
#include "export/geojson.h"
#include "export/graph_files.h"
#include "map/layer_file.h"

namespace kestrin::exports {
namespace {

// Reads patents, observed, expected and stars back from description texts, both well formed and
// not. A text that does not fit gives no value for the part concerned, while parts that do fit are
// still returned: the row with "x" after the closing bracket keeps its 5 patents but loses both
// counts and the level.
TEST(ExportDescription, CountsOfEachKindOfLayer) {
  struct Case {
    const char* desc;
    // A nullptr means that no value may be found, which is not the same as the count "0".
    const char *patents, *observed, *expected;
    // 0 is a z-test description without a star, so it has a level; -1 stands for a description
    // that has none.
    int stars;  // -1: none
  } cases[] = {
      {"N = 12;Lakeside; US top-50%", "12", nullptr, nullptr, -1},
      {"N = 0;Nowhere; XX bottom-50%", "0", nullptr, nullptr, -1},
      {"N of patents = 12; top-25% (obs/exp)=(7.0/2.5)", "12", "7.0", "2.5", 0},
      {"N of patents = 40; top-25% (obs/exp)=(22.0/10.0)**", "40", "22.0", "10.0", 2},
      {"N of patents = 3; top-5% (obs/exp)=(7/3.0)***", "3", "7", "3.0", 3},
      // A count too wide for its field shows asterisks: no number, still the level.
      {"N of patents = 2000; top-25% (obs/exp)=(*****/500.0)*", "2000", nullptr, "500.0", 1},
      {"N = ;x", nullptr, nullptr, nullptr, -1},
      {"N of patents = 5; (obs/exp)=(1.0/2.0)x", "5", nullptr, nullptr, -1},  // not our closing
      {"something else entirely", nullptr, nullptr, nullptr, -1},
      {"", nullptr, nullptr, nullptr, -1},
  };
  // Turns a missing value into the word none, so that both sides compare as strings and a failure
  // reads clearly.
  const auto text = [](const std::optional<std::string>& s) { return s ? *s : std::string("none"); };
  // The pointer is tested first because building a std::string from nullptr is undefined.
  const auto want = [](const char* s) { return s ? std::string(s) : std::string("none"); };
  for (const Case& c : cases) {
    const WaypointCounts got = waypoint_counts(c.desc);
    EXPECT_EQ(text(got.patents), want(c.patents)) << c.desc;
    EXPECT_EQ(text(got.observed), want(c.observed)) << c.desc;
    EXPECT_EQ(text(got.expected), want(c.expected)) << c.desc;
    EXPECT_EQ(got.stars.value_or(-1), c.stars) << c.desc;
  }
  // The weight comes back as text, so 2.50 keeps its last zero. Asterisks in place of digits, or a
  // description of another kind, give nullopt.
  EXPECT_EQ(track_weight("weight = 4"), "4");
  EXPECT_EQ(track_weight("weight = 2.50"), "2.50");
  EXPECT_EQ(track_weight("weight = ******"), std::nullopt);
  EXPECT_EQ(track_weight("N = 4"), std::nullopt);
}

// Two waypoints and two tracks go through read_layer and layer_geojson, and the whole output is
// compared, so the order of the properties and the line breaks count as well.
TEST(ExportGeoJson, EachKindOfLineIsItsFeature) {
  const std::string header = "type,latitude,longitude,name,desc,color,n,width,end_track\r\n";
  // The second waypoint leaves colour and size empty to show the nulls. A track is a run of T
  // lines closed by a 1 in end_track. The name "plain" has no "---", so it yields neither from nor
  // to.
  const map::LayerFile patents = map::read_layer(
      "patents.txt", header +
                         "W,40.50000,-74.25000,Lakeside; US,N = 12;Lakeside; US top-50%,Cyan,2.56,,\r\n"
                         "W,-0.12750,0.00000,Z\xfcrich; CH,N = 1;Z\xfcrich; CH bottom-50%,,,,\r\n"
                         "\r\n"
                         "T,52.37022,4.89517,Amsterdam---Hillview NY,weight = 1,,,0.69,\r\n"
                         "T,41.25000,-73.50000,Amsterdam---Hillview NY,weight = 1,,,0.69,1\r\n"
                         "\r\n"
                         "T,1,2,plain,,,,,\r\n"
                         "T,3,4,plain,,,,,1\r\n");
  // The message indexes problems[0], which exists only on failure; the macro evaluates it only
  // then.
  ASSERT_TRUE(patents.problems.empty()) << patents.problems[0].message();
  // GeoJSON puts longitude first, so 40.50000,-74.25000 becomes [-74.25,40.5]. Trailing zeros go
  // but one decimal stays (0.00000 gives 0.0), and a whole number such as 1 gains none. The byte
  // FC comes out as the UTF-8 pair C3 BC. With no colour the class is null, although the
  // description says bottom-50%.
  EXPECT_EQ(
      layer_geojson(patents, Encoding::windows_1252()),
      "{\"type\":\"FeatureCollection\",\"features\":[\n"
      "{\"type\":\"Feature\",\"geometry\":{\"type\":\"Point\",\"coordinates\":[-74.25,40.5]},"
      "\"properties\":{\"name\":\"Lakeside; US\",\"desc\":\"N = 12;Lakeside; US top-50%\",\"color\":\"Cyan\","
      "\"class\":\"top-50%\",\"size\":2.56,\"patents\":12}},\n"
      "{\"type\":\"Feature\",\"geometry\":{\"type\":\"Point\",\"coordinates\":[0.0,-0.1275]},"
      "\"properties\":{\"name\":\"Z\xc3\xbcrich; CH\",\"desc\":\"N = 1;Z\xc3\xbcrich; CH bottom-50%\","
      "\"color\":null,\"class\":null,\"size\":null,\"patents\":1}},\n"
      "{\"type\":\"Feature\",\"geometry\":{\"type\":\"LineString\",\"coordinates\":[[4.89517,52.37022],"
      "[-73.5,41.25]]},\"properties\":{\"name\":\"Amsterdam---Hillview NY\",\"desc\":\"weight = 1\","
      "\"width\":0.69,\"weight\":1,\"from\":\"Amsterdam\",\"to\":\"Hillview NY\"}},\n"
      "{\"type\":\"Feature\",\"geometry\":{\"type\":\"LineString\",\"coordinates\":[[2,1],[4,3]]},"
      "\"properties\":{\"name\":\"plain\",\"desc\":\"\",\"width\":null,\"weight\":null,\"from\":null,"
      "\"to\":null}}\n"
      "]}\n");

  // The z-test layers add the (obs/exp) counts and the level of the stars.
  const map::LayerFile ztest = map::read_layer(
      "ztest.txt",
      header + "W,1,2,A; XX,N of patents = 40; top-25% (obs/exp)=(22.0/10.0)**,DarkGreen,3.71,,");
  // This layer's last line has no line end and is still read. The two stars become significance 2,
  // and 22.0 and 10.0 keep their decimals as JSON numbers.
  EXPECT_EQ(
      layer_geojson(ztest, Encoding::windows_1252()),
      "{\"type\":\"FeatureCollection\",\"features\":[\n"
      "{\"type\":\"Feature\",\"geometry\":{\"type\":\"Point\",\"coordinates\":[2,1]},"
      "\"properties\":{\"name\":\"A; XX\",\"desc\":\"N of patents = 40; top-25% (obs/exp)=(22.0/10.0)**\","
      "\"color\":\"DarkGreen\",\"class\":\"more top-cited patents than expected, significant "
      "(z > 1.96, E \xe2\x89\xa5 5)\",\"size\":3.71,\"patents\":40,\"observed\":22.0,\"expected\":10.0,"
      "\"significance\":2}}\n"
      "]}\n");

  // A layer with only its heading still gives a complete, empty FeatureCollection.
  const map::LayerFile empty = map::read_layer("iztest.txt", header);
  EXPECT_EQ(layer_geojson(empty, Encoding::windows_1252()),
            "{\"type\":\"FeatureCollection\",\"features\":[\n]}\n");
}

// Sets just the name and the numeric coordinates; the other fields of Town keep their defaults.
Town town(const char* name, double lat, double lon) {
  Town t;
  t.name = name;
  t.lat = lat;
  t.lon = lon;
  return t;
}

TEST(ExportPajek, TheTownsFillTheSquareNorthUpAndNamesKeepTheirQuotes) {
  TownNetwork net;
  // With the scale of 0.09 a degree, longitudes 0, 5 and 10 land at x = 0.05, 0.50 and 0.95.
  // Latitude 0 lies 2.5 degrees below the middle, so y = 0.5 + 2.5 x 0.09 = 0.725. Double quotes
  // delimit names in the file, so one inside a name becomes a single quote, and a backslash
  // becomes a slash.
  net.towns = {town("Lakeside, US", 0, 0), town("Say \"Hi\", XX", 5, 10), town("Back\\slash, XX", 2.5, 5)};
  // Links hold positions in towns counted from 0, while the file numbers its vertices from 1: {0,
  // 1} is written as "1 2". The weight is passed on as its text.
  net.links = {{0, 1, "3"}, {1, 2, "2.50"}};
  // Longitudes span 10 degrees, latitudes 5: one scale of 0.9 / 10, the
  // latitudes centred; north (latitude 5) at the top, y = 0.275.
  EXPECT_EQ(pajek_file(net),
            "*Vertices 3\r\n"
            "1 \"Lakeside, US\" 0.0500 0.7250 ellipse\r\n"
            "2 \"Say 'Hi', XX\" 0.9500 0.2750 ellipse\r\n"
            "3 \"Back/slash, XX\" 0.5000 0.5000 ellipse\r\n"
            "*Edges\r\n"
            "1 2 3\r\n"
            "2 3 2.50\r\n");

  // One place, or none, is the middle of the square.
  net.towns = {town("Here, XX", 48.1, 11.5), town("There, XX", 48.1, 11.5)};
  // The old links must go, since one points at position 2 and only two towns are left.
  net.links = {};
  // Both spans are 0 here, so no scale can be derived from them. The *Edges heading is written
  // even without a link.
  EXPECT_EQ(pajek_file(net),
            "*Vertices 2\r\n1 \"Here, XX\" 0.5000 0.5000 ellipse\r\n2 \"There, XX\" 0.5000 0.5000 ellipse\r\n"
            "*Edges\r\n");
  EXPECT_EQ(pajek_file(TownNetwork{}), "*Vertices 0\r\n*Edges\r\n");
}

}  // namespace
}  // namespace kestrin::exports
