// kestrin-map as a program: its answers, its messages and exit status, and
// the page it leaves, on the layer files of the end-to-end runs.
#include <sys/stat.h>
#include <utime.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "support/test_support.h"

namespace kestrin::map {
namespace {

namespace fs = std::filesystem;
using test::read_file;
using test::run_program;
using test::TempDir;
using test::write_file;

// The order is relied on: the program reports files in it, and the date test pairs it by index
// with its times.
const char* const kLayers[] = {"patents.txt", "ipatents.txt", "ztest.txt", "iztest.txt"};

// Runs the program with dir as its working directory, so without arguments it works on "." and the
// files it leaves can be checked there. args is a copy, and the binary goes in front as the
// command itself.
test::Result map_in(const fs::path& dir, std::vector<std::string> args = {}) {
  args.insert(args.begin(), KESTRIN_MAP_BINARY);
  return run_program(args, dir, "");
}

void copy_layers(const std::string& run, const fs::path& to) {
  for (const char* name : kLayers)
    fs::copy_file(fs::path(KESTRIN_FIXTURES) / "e2e" / run / name, to / name, fs::copy_options::overwrite_existing);
}

// The JSON data object of a page.
std::string data_of(const std::string& html) {
  // Has to match the tag the page writes, character for character.
  const std::string open = "<script type=\"application/json\" id=\"kestrin-data\">";
  const std::size_t from = html.find(open);
  // An empty result makes checks for a present text fail, but checks for an absent one pass. Tests
  // that look for something absent therefore also look for something present.
  if (from == std::string::npos) return "";
  const std::size_t to = html.find("</script>", from);
  return html.substr(from + open.size(), to - from - open.size());
}

TEST(MapProgram, Help) {
  TempDir dir;
  const test::Result r = map_in(dir.path(), {"--help"});
  EXPECT_EQ(r.status, 0);
  // The first 28 characters are the usage line with its line break. Help goes to standard output
  // with status 0, an unknown option gets the same usage on standard error with status 1.
  EXPECT_EQ(r.out.substr(0, 28), "usage: kestrin-map [FOLDER]\n");
  EXPECT_NE(r.out.find("Exit status: 0 when map.html was written"), std::string::npos);
  // Checked before the second run, so it shows that asking for help writes no page into the
  // folder.
  EXPECT_TRUE(fs::is_empty(dir.path()));
  const test::Result bad = map_in(dir.path(), {"--frobnicate"});
  EXPECT_EQ(bad.status, 1);
  EXPECT_EQ(bad.err.substr(0, 28), "usage: kestrin-map [FOLDER]\n");
}

TEST(MapProgram, AFolderWithoutLayerFilesGetsNoPage) {
  TempDir dir;
  const test::Result r = map_in(dir.path());
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  // The message lists the names looked for and the folder as it was given, here "." because there
  // was no argument.
  EXPECT_EQ(r.err, "kestrin-map: no layer file (patents.txt, ipatents.txt, ztest.txt, iztest.txt) in .\n");
  EXPECT_FALSE(fs::exists(dir / "map.html"));
}

TEST(MapProgram, TheFourLayersOfARunWithLinks) {
  TempDir dir;
  copy_layers("matrix-given", dir.path());
  const test::Result r = map_in(dir.path());
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  // The printed path is the resolved one, so the expected path goes through canonical too; a
  // temporary folder may be reached through a link.
  EXPECT_EQ(r.out, "patents.txt: 4 towns, 5 lines\n"
                   "ipatents.txt: 4 towns, 5 lines\n"
                   "ztest.txt: 4 towns, 5 lines\n"
                   "iztest.txt: 4 towns, 5 lines\n"
                   "map: " + (fs::canonical(dir.path()) / "map.html").string() + "\n");
  const std::string data = data_of(read_file(dir / "map.html"));
  EXPECT_NE(data.find("{\"file\":\"patents.txt\""), std::string::npos);
  EXPECT_NE(data.find("[48.85661,2.35222,\"Paris; FR\",\"N = 4;Paris; FR top-25%\",\"orange\",1.61]"), std::string::npos);
  // One network for all four layers.
  EXPECT_EQ(data.find("\"network\":1"), std::string::npos);
  // The four files hold the same tracks, so they are stored once: index 1 is absent above, and
  // this network is the first in the list.
  EXPECT_NE(data.find("\"networks\":[[[[52.37022,4.89517,41.25000,-73.50000],\"Amsterdam---Hillview NY\","
                      "\"weight = 1\",0.69],"),
            std::string::npos)
      << data;
  EXPECT_NE(data.find("\"problems\":[],\"problemCount\":0}"), std::string::npos);
}

TEST(MapProgram, WhicheverLayersAreThereInAFolderNamedOnTheCommandLine) {
  TempDir dir;
  fs::create_directory(dir / "run");
  fs::copy_file(fs::path(KESTRIN_FIXTURES) / "e2e/no-links/ztest.txt", dir / "run/ztest.txt");
  const test::Result r = map_in(dir.path(), {"run"});
  EXPECT_EQ(r.status, 0) << r.err;
  // The folder argument is taken relative to the working directory, and the page is written into
  // that folder, not into the working directory.
  EXPECT_EQ(r.out, "ztest.txt: 5 towns, 0 lines\nmap: " + (fs::canonical(dir.path()) / "run/map.html").string() + "\n");
  const std::string html = read_file(dir / "run/map.html");
  EXPECT_NE(html.find("<h1>run</h1>"), std::string::npos);
  const std::string data = data_of(html);
  // This covers both patent files at once, since "ipatents.txt" contains "patents.txt".
  EXPECT_EQ(data.find("patents.txt"), std::string::npos);
  // With no tracks at all the layer points to -1 and the list of networks is empty.
  EXPECT_NE(data.find("\"network\":-1}],\n\"networks\":[],"), std::string::npos) << data;
}

TEST(MapProgram, TitleAndDateOfTheRun) {
  TempDir dir;
  // Blanks and angle brackets in the folder's name check the way from the file system to the HTML
  // text.
  fs::create_directory(dir / "Patents 2019 <DE>");
  const fs::path run = dir / "Patents 2019 <DE>";
  copy_layers("no-links", run);
  // The date is the latest modification time of the layer files.
  const std::time_t times[] = {951825240, 951825000, 951820000, 951800000};  // 2000-02-29 11:54 UTC, ...
  // Index 0, patents.txt, gets the latest time, 951825240, which is 11:54 UTC; the others are
  // earlier. Without this the copies would carry the time of the test run.
  for (int i = 0; i < 4; ++i) {
    struct utimbuf t{times[i], times[i]};
    ASSERT_EQ(::utime((run / kLayers[i]).c_str(), &t), 0);
  }
  ::setenv("TZ", "UTC", 1);
  // TZ is set in this process for the program to inherit, and removed right after the run so that
  // later tests are not affected. No folder is named, so the title has to come from the resolved
  // name of the working directory.
  const test::Result r = map_in(run);
  ::unsetenv("TZ");
  EXPECT_EQ(r.status, 0) << r.err;
  const std::string html = read_file(run / "map.html");
  EXPECT_NE(html.find("<title>kestrin map: Patents 2019 &lt;DE&gt;</title>"), std::string::npos);
  EXPECT_NE(html.find("<h1>Patents 2019 &lt;DE&gt;</h1><p>kestrin run of 2000-02-29 11:54</p>"), std::string::npos);
}

TEST(MapProgram, MalformedLinesAreToldAndThePageIsWrittenForTheRest) {
  TempDir dir;
  copy_layers("matrix-given", dir.path());
  std::string patents = read_file(dir / "patents.txt");
  const std::size_t third = patents.find("\r\n", patents.find("\r\n") + 2) + 2;  // the second waypoint line
  patents.insert(third, "W,52.1,x,Bad; NL,d,blue,1.10,,\r\n");
  write_file(dir / "patents.txt", patents);
  // "lat" and "lon" are not the required column names, so this file is lost as a whole, while
  // patents.txt loses a single line.
  write_file(dir / "iztest.txt", "type,lat,lon\r\nW,1,2\r\n");
  const test::Result r = map_in(dir.path());
  // Status 2 means that the page was written but something was left out; status 1 means that there
  // is no new page.
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err, "patents.txt:3: longitude \"x\" is not a number; line skipped\n"
                   "iztest.txt:1: the first line names no type, latitude and longitude columns; file skipped\n");
  // The count stays at 4 towns because the bad line is not counted, and iztest.txt has no line
  // here at all.
  EXPECT_EQ(r.out, "patents.txt: 4 towns, 5 lines\n"
                   "ipatents.txt: 4 towns, 5 lines\n"
                   "ztest.txt: 4 towns, 5 lines\n"
                   "map: " + (fs::canonical(dir.path()) / "map.html").string() + "\n");
  const std::string data = data_of(read_file(dir / "map.html"));
  EXPECT_EQ(data.find("Bad; NL"), std::string::npos);
  // The search includes the start of a layer object, because the plain file name does occur in the
  // data, in the list of problems.
  EXPECT_EQ(data.find("{\"file\":\"iztest.txt\""), std::string::npos);
  EXPECT_NE(data.find("\"problems\":[\"patents.txt:3: longitude \\\"x\\\" is not a number; line skipped\","
                      "\"iztest.txt:1: the first line names no type, latitude and longitude columns; file skipped\"],"
                      "\"problemCount\":2}"),
            std::string::npos)
      << data;
}

TEST(MapProgram, AnUnreadableLayerFileIsLeftOut) {
  TempDir dir;
  copy_layers("no-links", dir.path());
  fs::remove(dir / "ipatents.txt");
  fs::create_directory(dir / "ipatents.txt");  // there, but no file to read
  const test::Result r = map_in(dir.path());
  EXPECT_EQ(r.status, 2);
  // A directory can be found under the name but not read as a file, so the program gives an error
  // for it instead of passing it over as a missing layer.
  EXPECT_EQ(r.err, "kestrin-map: Error MAP/1001  Open error: ipatents.txt (DOS Error 21)\n");
  // The first 30 characters are the first line; the layers that can be read are still reported and
  // the page is written.
  EXPECT_EQ(r.out.substr(0, 30), "patents.txt: 5 towns, 0 lines\n");
  EXPECT_EQ(r.out.find("ipatents.txt"), std::string::npos);
  EXPECT_TRUE(fs::exists(dir / "map.html"));
}

// Neither waited on nor read without end: a pipe (no writer) and a link to
// a device that never ends are no layer files (DOS Error 22). The run is
// held to a minute and two gigabytes, which a reader that waited or read on
// would run into (the sanitizer build is held by its own memory limit, an
// address-space limit being beyond its shadow memory).
TEST(MapProgram, APipeOrADeviceInPlaceOfALayerFileIsLeftOutAtOnce) {
#if defined(__SANITIZE_ADDRESS__)
  // timeout starts env, which sets the sanitizer's limit for the program started after it.
  const std::vector<std::string> held{"/usr/bin/timeout", "60", "/usr/bin/env", "ASAN_OPTIONS=hard_rss_limit_mb=2000"};
#else
  const std::vector<std::string> held{"/usr/bin/timeout", "60", "/usr/bin/prlimit", "--as=2000000000"};
#endif
  TempDir dir;
  copy_layers("no-links", dir.path());
  fs::remove(dir / "ipatents.txt");
  // Reading /dev/zero gives bytes without end, so a reader that waits for the end of the file
  // would grow until the memory limit.
  fs::create_symlink("/dev/zero", dir / "ipatents.txt");
  fs::remove(dir / "ztest.txt");
  // Opening a pipe for reading normally blocks until a writer opens it, and here there is none;
  // the kind of file has to be found out without waiting.
  ASSERT_EQ(::mkfifo((dir / "ztest.txt").c_str(), 0600), 0);
  // The limiting commands come first and the program last, as the command they run.
  std::vector<std::string> argv = held;
  argv.push_back(KESTRIN_MAP_BINARY);
  const test::Result r = run_program(argv, dir.path(), "");
  // timeout gives status 124 when the minute runs out, so a program that hangs fails here too and
  // does not hold up the tests.
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err,
            "kestrin-map: Error MAP/1001  Open error: ipatents.txt (DOS Error 22)\n"
            "kestrin-map: Error MAP/1001  Open error: ztest.txt (DOS Error 22)\n");
  // Compared up to "map: ", which shows that the two good layers are listed with nothing between
  // them.
  const std::string listed = "patents.txt: 5 towns, 0 lines\niztest.txt: 5 towns, 0 lines\nmap: ";
  EXPECT_EQ(r.out.substr(0, listed.size()), listed);
  EXPECT_TRUE(fs::exists(dir / "map.html"));
}

// A layer too large for the memory at hand (400,000 towns, 30 MB, under
// an address-space limit of 120 MiB): told, and no page is written; the
// old one stays.
TEST(MapProgram, NotEnoughMemoryIsToldAndLeavesTheOldPage) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "address-space limits do not hold for the sanitizer build";
#endif
  TempDir dir;
  std::string out = "type,latitude,longitude,name,desc,color,n,width,end_track";
  // The remainders keep the coordinates within range, latitude up to 89.12345 and longitude down
  // to -169.54321, so no line is refused and all 400,000 towns have to be held in memory.
  for (int i = 0; i < 400000; ++i) {
    const std::string n = std::to_string(i);
    out += "\r\nW," + std::to_string(i % 90) + ".12345,-" + std::to_string(i % 170) + ".54321,Town " + n +
           "; XX,N = 3;Town " + n + " top-50%,red,1.39,,";
  }
  write_file(dir / "patents.txt", out);
  // An existing page makes it possible to see that a failed run does not touch it.
  write_file(dir / "map.html", "old page");
  const test::Result r =
      run_program({"/usr/bin/prlimit", "--as=" + std::to_string(120 << 20), KESTRIN_MAP_BINARY}, dir.path(), "");
  EXPECT_EQ(r.status, 1);
  // Running out of memory ends in an ordinary message and status 1, not in an abort. The message
  // is compared whole, so nothing else may be printed with it.
  EXPECT_EQ(r.err, "kestrin-map: Error MAP/1004  Not enough memory: map.html\n");
  EXPECT_EQ(read_file(dir / "map.html"), "old page");
  // The new page is written under this name first; a failed run may not leave it behind.
  EXPECT_FALSE(fs::exists(dir / "map.html.new"));
}

TEST(MapProgram, APageThatCannotBeWrittenLeavesTheOldOne) {
  TempDir dir;
  copy_layers("no-links", dir.path());
  write_file(dir / "map.html", "old page");
  // A directory of that name makes creating the new file fail, whatever rights the test runs with.
  fs::create_directory(dir / "map.html.new");  // where the new page would be written
  const test::Result r = map_in(dir.path());
  EXPECT_EQ(r.status, 1);
  // The message names map.html, the page the user asked for, not the temporary name.
  EXPECT_EQ(r.err, "kestrin-map: Error MAP/1002  Create error: map.html (DOS Error 21)\n");
  // Even the town counts are missing, although the layers were read: nothing goes to standard
  // output when no page comes of it.
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(read_file(dir / "map.html"), "old page");
}

// A layer that shows nothing: a banner at the top of the page, the reason
// on standard error, exit status 2; the page holds the layer all the same.
TEST(MapProgram, ALayerThatShowsNothingGetsABannerAndStatusTwo) {
  const std::string header = "type,latitude,longitude,name,desc,color,n,width,end_track";
  // The line break stands before the town because the header above ends without one. Place and n
  // are the same for all towns, so name and colour are what differs.
  const auto town = [](const char* name, const char* colour) {
    return std::string("\r\nW,48.85661,2.35222,") + name + ",d," + colour + ",1.61,,";
  };
  struct Case {
    const char* file;
    std::string bytes;
    const char* reason;  // nullptr: the layer tells its towns apart
  };
  // The banner cases are no town at all and several towns of a single colour, for a z-test layer
  // and for a patent layer. The last two cases show the limits: one town by itself gets no banner,
  // and neither do three towns in two colours.
  const Case cases[] = {
      {"patents.txt", header, "patents.txt: no town; no location of geo.txt has the minimum number of patents (docs/inputs.md)"},
      {"ztest.txt", header + town("A", "OrangeRed") + town("B", "OrangeRed") + town("C", "OrangeRed"),
       "ztest.txt: all 3 towns are OrangeRed (fewer than expected, not tested (E < 5)); see CITY and NR in "
       "docs/inputs.md"},
      {"ipatents.txt", header + town("A", "blue") + town("B", "blue"),
       "ipatents.txt: all 2 towns are blue (bottom-50%); their counts are all alike (docs/inputs.md: names must "
       "agree)"},
      {"iztest.txt", header + town("A", "Grey"), nullptr},
      {"ztest.txt", header + town("A", "DarkRed") + town("B", "DarkRed") + town("C", "Grey"), nullptr},
  };
  // A folder for each case, because two cases use ztest.txt and a file left from an earlier one
  // would be read as a further layer.
  for (const Case& c : cases) {
    TempDir dir;
    write_file(dir / c.file, c.bytes);
    const test::Result r = map_in(dir.path());
    const std::string html = read_file(dir / "map.html");
    // Checked in all cases: a layer with a banner is still part of the data.
    EXPECT_NE(data_of(html).find("{\"file\":\"" + std::string(c.file) + "\""), std::string::npos) << c.file;
    if (c.reason) {
      EXPECT_EQ(r.status, 2) << c.reason;
      EXPECT_EQ(r.err, "kestrin-map: " + std::string(c.reason) + "\n");
      std::string shown;  // the reason as HTML text
      // Replacing < and > is enough here, since the reasons contain no ampersand or quotes; "(E <
      // 5)" becomes "(E &lt; 5)".
      for (char ch : std::string(c.reason)) shown += ch == '<' ? "&lt;" : ch == '>' ? "&gt;" : std::string(1, ch);
      EXPECT_NE(html.find("<div id=\"kestrin-banners\" role=\"alert\"><p>" + shown + "</p></div>"), std::string::npos)
          << c.reason;
    } else {
      EXPECT_EQ(r.status, 0) << r.err;
      EXPECT_EQ(r.err, "");
      // The element itself has to be missing, not just empty, when there is nothing to tell.
      EXPECT_EQ(html.find("id=\"kestrin-banners\""), std::string::npos);
    }
  }
}

}  // namespace
}  // namespace kestrin::map
