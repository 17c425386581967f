// The map page's text: its data object, the whole page around it (with
// stand-in assets), the legends, the inlined images and the run's date.
#include "map/page.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>

#include "map/data_uri.h"
#include "map/legend.h"
#include "map/run_date.h"

namespace kestrin::map {
namespace {

// The search resumes one character after the last match, so overlapping matches count too.
std::size_t occurrences(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// Builds what the reader would return without going through a file, so a test can hold texts the
// reader would refuse. The file name matters: title and legend are chosen by it.
LayerFile layer(std::string file, std::vector<Waypoint> points, std::vector<Track> tracks,
                std::vector<Problem> problems = {}) {
  LayerFile f;
  f.file = std::move(file);
  // Without this the page would leave the layer out, as it does with the broken file in the
  // DataObject test.
  f.has_header = true;
  f.waypoints = std::move(points);
  f.tracks = std::move(tracks);
  f.problems = std::move(problems);
  return f;
}

// Shared by several layers below, since layers with equal tracks refer to one network. Points are
// latitude, then longitude.
const Track kLink{{{"41.25000", "-73.50000"}, {"40.50000", "-74.25000"}}, "Hillview---Lakeside", "weight = 4", "1.61", 7};

TEST(MapPage, DataObject) {
  // has_header is not set here, so this file may add its message to the data but no entry to the
  // layers.
  LayerFile broken;
  broken.file = "iztest.txt";
  broken.problems = {{"iztest.txt", 1, "the file is empty, without a header line; file skipped"}};
  MapPage page{"run 7", "2000-02-29 12:34",
               {layer("patents.txt",
                      {{"40.50000", "-74.25000", "Lakeside; US", "N = 12;Lakeside; US top-5%", "fuchsia", "2.56", 2},
                       {"1", "2", "", "", "", "", 3}},
                      {kLink}, {{"patents.txt", 4, "n \"x\" is not a number; line skipped"}}),
                layer("ztest.txt", {}, {kLink}), broken, layer("ipatents.txt", {}, {})}, {}};
  const std::string data = page_data(page);
  // Both patent layers carry this same legend, so it is spelt out once and spliced into the
  // expected text of each.
  const std::string percentile_legend =
      "\"legend\":[[\"red\",\"top-1%\"],[\"fuchsia\",\"top-5%\"],[\"pink\",\"top-10%\"],[\"orange\",\"top-25%\"],"
      "[\"cyan\",\"top-50%\"],[\"blue\",\"bottom-50%\"]],"
      "\"notes\":[\"Circle size: ln(patents + 1) of the town.\","
      "\"Lines join towns that share patents; width: ln(shared patents + 1).\"]";
  // The z-test layer's own legend is long, so the data is compared in two pieces around it:
  // everything before this layer, and everything from the line break that follows its points.
  const std::size_t ztest_at = data.find("{\"file\":\"ztest.txt\"");
  ASSERT_NE(ztest_at, std::string::npos) << data;
  const std::size_t ztest_end = data.find("\n", data.find("\"points\":", ztest_at));
  // Coordinates and n go in as the text they were read as, so 40.50000 keeps its zeros. The second
  // point has an empty n, which becomes null because a bare empty value would break the JSON.
  EXPECT_EQ(data.substr(0, ztest_at),
            "{\"folder\":\"run 7\",\"date\":\"2000-02-29 12:34\",\n\"layers\":["
            "{\"file\":\"patents.txt\",\"title\":\"Percentile rank of the fractional patent count\"," +
                percentile_legend +
                ",\n\"points\":[[40.50000,-74.25000,\"Lakeside; US\",\"N = 12;Lakeside; US top-5%\",\"fuchsia\",2.56],\n"
                "[1,2,\"\",\"\",\"\",null]],\n\"network\":0},\n");
  // The z-test layer shares the network of the first; the file without a
  // header gives no layer, but its message is listed.
  EXPECT_EQ(data.substr(ztest_end),
            "\n\"network\":0},\n"
            "{\"file\":\"ipatents.txt\",\"title\":\"Percentile rank of the whole patent count\"," +
                percentile_legend +
                ",\n\"points\":[],\n\"network\":-1}],\n"
                "\"networks\":[[[[41.25000,-73.50000,40.50000,-74.25000],\"Hillview---Lakeside\",\"weight = 4\",1.61]]],\n"
                "\"problems\":[\"patents.txt:4: n \\\"x\\\" is not a number; line skipped\","
                "\"iztest.txt:1: the file is empty, without a header line; file skipped\"],\"problemCount\":2}");
  EXPECT_NE(data.find("\"title\":\"Share of top-cited patents, z-test on the fractional counts\",\"legend\":"
                      "[[\"DarkGreen\",\"more top-cited patents than expected, significant (z \\u003e 1.96, E \\u2265 5)\"]"),
            std::string::npos)
      << data;
}

TEST(MapPage, TracksThatDifferMakeTheirOwnNetwork) {
  // One differing desc is enough for a network of its own. The third layer repeats the first, not
  // its neighbour, so the match has to be sought among all earlier networks: index 0 twice, index
  // 1 once.
  Track other = kLink;
  other.desc = "weight = 5";
  MapPage page{"f", "d", {layer("patents.txt", {}, {kLink}), layer("ztest.txt", {}, {other}), layer("iztest.txt", {}, {kLink})}, {}};
  const std::string data = page_data(page);
  EXPECT_EQ(occurrences(data, "\"network\":0}"), 2u) << data;
  EXPECT_EQ(occurrences(data, "\"network\":1}"), 1u) << data;
  // The name stands once per network, twice in all, not once for each of the three layers.
  EXPECT_EQ(occurrences(data, "Hillview---Lakeside"), 2u) << data;
}

TEST(MapPage, AtMostTwoHundredProblemsAreListedButAllCounted) {
  LayerFile f = layer("patents.txt", {}, {});
  for (std::size_t line = 2; line < 252; ++line) f.problems.push_back({"patents.txt", line, "bad"});
  const std::string data = page_data(MapPage{"f", "d", {f}, {}});
  EXPECT_EQ(occurrences(data, ": bad\""), 200u);
  EXPECT_NE(data.find("\"patents.txt:201: bad\"],\"problemCount\":250}"), std::string::npos) << data.substr(data.size() - 80);
}

// Each asset carries a text of its own that the tests can look for. The script holds a closing tag
// and the style sheet names one image that is in the list and one that is not, to exercise both
// replacements.
PageAssets stand_ins() {
  PageAssets a;
  a.leaflet_js = "/*leaflet*/ var s = '</script>';";
  a.leaflet_css = ".a{background-image:url(images/layers.png)} .b{background:url(images/other.png)}";
  a.topojson_js = "/*topojson*/";
  a.countries_json = "{\"type\":\"Topology\"}";
  a.page_js = "/*page*/";
  a.page_css = "/*style*/";
  a.leaflet_images = {{"layers.png", "\x89PNG"}};
  return a;
}

TEST(MapPage, NothingFromTheLayerFilesBecomesMarkupOrScript) {
  // Tries to close the script element, to open another and to begin an HTML comment.
  const std::string evil = "</script><script>alert(1)</script><!--";
  MapPage page{"<img src=x onerror=alert(1)>&", "2000-02-29 12:34",
               {layer("patents.txt", {{"1", "2", evil, evil + "\"'", "red", "1", 2}},
                      {{{{"1", "2"}, {"3", "4"}}, evil, evil, "1", 3}}, {{"patents.txt", 5, evil}})}, {}};
  const std::string html = page_html(page, stand_ins());
  // Only the page's own five script elements open and close.
  EXPECT_EQ(occurrences(html, "<script"), 5u);
  EXPECT_EQ(occurrences(html, "</script"), 5u);
  // Inside a script element "<!--" followed by "<script" changes how an HTML parser looks for the
  // closing tag, so the element could swallow the rest of the page. That is why < is escaped even
  // where no tag is closed.
  EXPECT_EQ(occurrences(html, "<!--"), 0u);
  // The folder in title, heading and data; name, desc, track name and desc,
  // and the message in the data.
  EXPECT_EQ(occurrences(html, "alert(1)"), 3u + 5u);
  EXPECT_EQ(occurrences(html, "<img"), 0u);
  EXPECT_NE(html.find("<title>kestrin map: &lt;img src=x onerror=alert(1)&gt;&amp;</title>"), std::string::npos);
  EXPECT_NE(html.find("<h1>&lt;img src=x onerror=alert(1)&gt;&amp;</h1><p>kestrin run of 2000-02-29 12:34</p>"),
            std::string::npos);
  EXPECT_NE(html.find("\\u003c/script\\u003e\\u003cscript\\u003ealert(1)\\u003c/script\\u003e\\u003c!--\\\"\\u0027"),
            std::string::npos);
  // The stand-in Leaflet's own "</script>" is broken up too.
  EXPECT_NE(html.find("var s = '<\\/script>';"), std::string::npos);
}

TEST(MapPage, PageLayout) {
  const std::string html = page_html(MapPage{"f", "d", {layer("patents.txt", {}, {})}, {}}, stand_ins());
  EXPECT_EQ(html.substr(0, 16), "<!DOCTYPE html>\n");
  // The policy lets in inline scripts and styles, data: images and the map tiles, and nothing
  // else. An asset referred to by a separate file would therefore not load.
  EXPECT_NE(html.find("<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; "
                      "script-src 'unsafe-inline'; style-src 'unsafe-inline'; img-src data: "
                      "https://tile.openstreetmap.org; base-uri 'none'; form-action 'none'\">"),
            std::string::npos);
  // Leaflet's images travel inside its style sheet; a name it lacks stays.
  EXPECT_NE(html.find(".a{background-image:url(\"data:image/png;base64,iVBORw==\")} "
                      ".b{background:url(images/other.png)}"),
            std::string::npos);
  // The parts in their order: styles, map, stats, data, outlines, scripts.
  const char* parts[] = {"/*style*/",
                         "<div id=\"map\"></div>",
                         "<pre id=\"kestrin-stats\" hidden></pre>",
                         "<script type=\"application/json\" id=\"kestrin-data\">{\"folder\":\"f\"",
                         "<script type=\"application/json\" id=\"kestrin-countries\">{\"type\":\"Topology\"}</script>",
                         "<script>\n/*leaflet*/",
                         "<script>\n/*topojson*/\n</script>",
                         "<script>\n/*page*/\n</script>\n</body>\n</html>\n"};
  // Each search starts where the previous part was found, so a part out of order is not found. The
  // order matters because inline scripts run as the parser reaches them: the map element, the data
  // and Leaflet have to be there before the page's own script.
  std::size_t at = 0;
  for (const char* part : parts) {
    const std::size_t found = html.find(part, at);
    ASSERT_NE(found, std::string::npos) << part;
    at = found;
  }
}

TEST(MapPage, Base64) {
  // The lengths cover each remainder of three: one byte left over gives two "=", two bytes give
  // one, none gives no padding. The bytes 00 FF FE split into 0, 15, 63 and 62, which reach the
  // last two characters of the alphabet, / and +. The length is given because a NUL would end the
  // literal.
  struct Case {
    std::string in, out;
  } cases[] = {{"", ""},         {"f", "Zg=="},         {"fo", "Zm8="},
               {"foo", "Zm9v"},  {"foob", "Zm9vYg=="},  {"fooba", "Zm9vYmE="},
               {"foobar", "Zm9vYmFy"}, {std::string("\0\xff\xfe", 3), "AP/+"}};
  for (const Case& c : cases) EXPECT_EQ(base64(c.in), c.out) << c.in;
  EXPECT_EQ(data_uri("image/png", "foo"), "data:image/png;base64,Zm9v");
}

TEST(MapPage, InlineImagesInAStyleSheet) {
  const std::vector<std::pair<std::string_view, std::string_view>> images{{"a.png", "f"}, {"b.png", "fo"}};
  // The image a.png is used twice and has to be replaced in both places. The quotes around the URI
  // are added by the replacement.
  EXPECT_EQ(with_inline_images("x{u:url(images/a.png)}y{u:url(images/b.png)}z{u:url(images/a.png)}", images),
            "x{u:url(\"data:image/png;base64,Zg==\")}y{u:url(\"data:image/png;base64,Zm8=\")}"
            "z{u:url(\"data:image/png;base64,Zg==\")}");
  // Three things stay as they are: a url outside images/, an image not in the list, and a url( cut
  // off by the end of the text, which must neither be replaced nor stop the function from
  // returning.
  EXPECT_EQ(with_inline_images("behavior: url(#default#VML); u:url(images/c.png) url(images/", images),
            "behavior: url(#default#VML); u:url(images/c.png) url(images/");
}

TEST(MapPage, LegendsFollowTheLayers) {
  struct Case {
    const char* file;
    std::vector<std::string> colours;
  } cases[] = {
      {"patents.txt", {"red", "fuchsia", "pink", "orange", "cyan", "blue"}},
      {"ipatents.txt", {"red", "fuchsia", "pink", "orange", "cyan", "blue"}},
      {"ztest.txt", {"DarkGreen", "LimeGreen", "LightGreen", "DarkRed", "OrangeRed", "Orange", "Grey"}},
      {"iztest.txt", {"DarkGreen", "LimeGreen", "LightGreen", "DarkRed", "OrangeRed", "Orange", "Grey"}},
  };
  for (const Case& c : cases) {
    const std::optional<Legend> legend = legend_of(c.file);
    // Has to be an ASSERT: it leaves the test on an empty optional, which the loop below would
    // otherwise dereference.
    ASSERT_TRUE(legend.has_value()) << c.file;
    std::vector<std::string> colours;
    for (const LegendEntry& e : legend->entries) colours.push_back(e.colour);
    // The order is compared as well, since the page shows the entries as they stand.
    EXPECT_EQ(colours, c.colours) << c.file;
  }
  EXPECT_EQ(legend_of("ztest.txt")->notes.front(),
            "Stars after (obs/exp): * |z| > 1.96, ** |z| > 2.576, *** |z| > 3.29 (E \u2265 5 only).");
  EXPECT_EQ(legend_of("patents.txt")->entries.back().label, "bottom-50%");
  // A file that is not one of the four layers gives an empty optional, so callers have to test the
  // result before using it.
  EXPECT_FALSE(legend_of("network.txt").has_value());
  EXPECT_EQ(layer_file_names(), (std::vector<std::string>{"patents.txt", "ipatents.txt", "ztest.txt", "iztest.txt"}));
}

TEST(MapPage, RunDate) {
  ::setenv("TZ", "UTC", 1);
  ::tzset();
  // The text is in local time, so the zone is fixed before each group of checks and tzset makes
  // the C library take it up.
  EXPECT_EQ(date_text(0), "1970-01-01 00:00");
  // 2000 is divisible by 400 and so has a 29 February; this is its last minute in UTC.
  EXPECT_EQ(date_text(951868740), "2000-02-29 23:59");
  EXPECT_EQ(date_text(1767225600 - 60), "2025-12-31 23:59");
  ::setenv("TZ", "Europe/Paris", 1);
  ::tzset();
  // The same instant as the line above, one hour later in Paris in winter: the shift carries over
  // minute, day, month and year at once.
  EXPECT_EQ(date_text(1767225600 - 60), "2026-01-01 00:59");
  ::unsetenv("TZ");
  ::tzset();
}

}  // namespace
}  // namespace kestrin::map
