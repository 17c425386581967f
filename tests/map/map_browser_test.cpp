// The map page in a real browser: headless Chromium, with every request
// sent to a proxy that is not there, opens the pages kestrin-map wrote and
// reports what the page itself drew (its #kestrin-stats): circles and lines
// per layer and their colours, the pixel under a known town, whether the
// country outlines drew, and every resource the page asked for. Skipped
// when /usr/bin/chromium is missing (scripts/install-deps installs it).
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "sample/sample_data.h"
#include "support/test_support.h"

namespace kestrin::map {
namespace {

namespace fs = std::filesystem;
using test::read_file;
using test::run_program;
using test::TempDir;

// SetUp tests this path for execute permission, and chromium() starts the same path.
const char kChromium[] = "/usr/bin/chromium";
// The names serve twice: as files in the run's folder and as the keys under "layers" in the page's
// stats.
const char* const kLayers[] = {"patents.txt", "ipatents.txt", "ztest.txt", "iztest.txt"};

// A JSON value, as far as the page's stats need one.
struct Json {
  // The kind tells which of the fields below was filled. The others keep their defaults, so asking
  // a value of another kind for its number gives 0 and for its text gives an empty string.
  enum class Kind { Null, Bool, Number, String, Array, Object } kind = Kind::Null;
  bool boolean = false;
  double number = 0;
  std::string text;
  std::vector<Json> items;
  // Members stay in the order of the text and are searched from the front, so the first of two
  // equal keys is the one found.
  std::vector<std::pair<std::string, Json>> members;

  // Ask this first for a member the page may leave out, such as "error" or "pixel", because
  // operator[] throws on a missing key.
  bool has(const std::string& key) const {
    for (const auto& m : members)
      if (m.first == key) return true;
    return false;
  }
  // A value that is not an object has no members and so throws here too. A misspelt or missing
  // figure therefore ends the test with the name of the key instead of passing as 0.
  const Json& operator[](const std::string& key) const {
    for (const auto& m : members)
      if (m.first == key) return m.second;
    throw std::runtime_error("no member " + key);
  }
};

// A recursive descent reader with one cursor, at_. Each helper moves the cursor past what it
// accepted, value() calls itself for the contents of arrays and objects, and a syntax error throws
// with the position reached.
class JsonReader {
 public:
  explicit JsonReader(const std::string& s) : s_(s) {}
  Json read() {
    Json v = value();
    blanks();
    // A complete value followed by anything but blanks is refused, so a wrongly cut stats text
    // does not pass as a shorter one.
    if (at_ != s_.size()) fail("text after the value");
    return v;
  }

 private:
  [[noreturn]] void fail(const std::string& why) { throw std::runtime_error("JSON: " + why + " at " + std::to_string(at_)); }
  void blanks() {
    while (at_ < s_.size() && (s_[at_] == ' ' || s_[at_] == '\n' || s_[at_] == '\r' || s_[at_] == '\t')) ++at_;
  }
  // On a mismatch the cursor stays where it was, so callers can try one word after another. At the
  // end of the text the rest is empty and nothing matches.
  bool take(const std::string& word) {
    if (s_.compare(at_, word.size(), word) != 0) return false;
    at_ += word.size();
    return true;
  }
  std::string string() {
    if (!take("\"")) fail("no string");
    std::string out;
    // Bytes outside escapes are copied as they are, so UTF-8 names pass through unchanged.
    while (at_ < s_.size() && s_[at_] != '"') {
      char c = s_[at_++];
      if (c == '\\') {
        // at() throws when the text ends right after a backslash, where plain indexing would not
        // report it.
        c = s_.at(at_++);
        if (c == 'u') {
          // The four hex digits become one to three bytes of UTF-8. For 00e9 the code is 0xE9,
          // which falls in the two-byte range: 0xC0 | 3 gives 0xC3 and 0x80 | 0x29 gives 0xA9.
          const unsigned cp = std::stoul(s_.substr(at_, 4), nullptr, 16);
          at_ += 4;
          if (cp < 0x80) {
            out.push_back(static_cast<char>(cp));
          } else if (cp < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
          } else {
            out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
          }
          continue;
        }
        // Characters not named here, such as the quote, the backslash and the slash, stand for
        // themselves.
        c = c == 'n' ? '\n' : c == 't' ? '\t' : c == 'r' ? '\r' : c == 'b' ? '\b' : c == 'f' ? '\f' : c;
      }
      out.push_back(c);
    }
    if (!take("\"")) fail("unterminated string");
    return out;
  }
  Json value() {
    blanks();
    Json v;
    if (at_ >= s_.size()) fail("end of text");
    const char c = s_[at_];
    if (c == '{') {
      v.kind = Json::Kind::Object;
      ++at_;
      blanks();
      if (take("}")) return v;
      // A comma must be followed by another member: after a trailing comma string() finds no quote
      // and fails.
      do {
        blanks();
        std::string key = string();
        blanks();
        if (!take(":")) fail("no colon");
        v.members.emplace_back(std::move(key), value());
        blanks();
      } while (take(","));
      if (!take("}")) fail("no }");
    } else if (c == '[') {
      v.kind = Json::Kind::Array;
      ++at_;
      blanks();
      if (take("]")) return v;
      // The blanks are skipped before the comma is looked for, since value() stops right behind
      // the item it read.
      do v.items.push_back(value());
      while ((blanks(), take(",")));
      if (!take("]")) fail("no ]");
    } else if (c == '"') {
      v.kind = Json::Kind::String;
      v.text = string();
    } else if (take("true") || take("false")) {
      v.kind = Json::Kind::Bool;
      // The cursor already stands behind the word, so its last two letters tell the two apart:
      // "ue" for true, "se" for false.
      v.boolean = s_[at_ - 1] == 'e' && s_[at_ - 2] == 'u';
    } else if (take("null")) {
    } else {
      v.kind = Json::Kind::Number;
      std::size_t used = 0;
      // stod reports how many characters it used, and the cursor moves by that: for "12.5," it is
      // 4 and the comma is next. The window of 32 characters avoids copying the rest of the text
      // for each number. Text that starts no number makes stod throw.
      v.number = std::stod(s_.substr(at_, 32), &used);
      at_ += used;
    }
    return v;
  }

  const std::string& s_;
  std::size_t at_ = 0;
};

// The ampersand entity comes last, so that "&amp;lt;" becomes "&lt;" and not "<". The search goes
// on one character behind each replacement, so "&amp;amp;" loses one level of escaping and not
// two.
std::string html_unescaped(std::string s) {
  const std::pair<const char*, const char*> entities[] = {
      {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&#39;", "'"}, {"&nbsp;", " "}, {"&amp;", "&"}};
  for (const auto& [from, to] : entities)
    for (std::size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + 1)) s.replace(at, std::strlen(from), to);
  return s;
}

// Each test puts layer files in a folder, calls write_map() to make map.html from them and stats()
// to open it and read the page's figures. The part after "#" selects what the page does, for
// example "all", "hover" or "pan". A test must return on HasFailure() before it looks into the
// stats.
class Browser : public testing::Test {
 protected:
  void SetUp() override {
    // A skip in SetUp keeps the test body from running at all.
    if (::access(kChromium, X_OK) != 0) GTEST_SKIP() << kChromium << " is missing (scripts/install-deps installs it)";
  }

  // Runs headless Chromium on `page` (with the address options after "#")
  // with a fresh profile and every request sent to a dead proxy.
  test::Result chromium(const fs::path& page, const std::string& hash, const std::vector<std::string>& action) {
    TempDir profile;
    // The timeout program ends a browser that hangs, which then shows as a non-zero status.
    // Chromium normally goes around the proxy for loopback addresses; "<-loopback>" takes that
    // exception away. The virtual time budget lets the page's timers run on before the DOM or the
    // screenshot is taken.
    std::vector<std::string> argv{"/usr/bin/timeout", "180", kChromium, "--headless", "--disable-gpu",
                                  "--no-first-run", "--disable-background-networking", "--disable-component-update",
                                  "--disable-sync", "--disable-extensions", "--user-data-dir=" + profile.path().string(),
                                  "--proxy-server=127.0.0.1:9", "--proxy-bypass-list=<-loopback>",
                                  "--host-resolver-rules=MAP * ~NOTFOUND", "--window-size=1200,800",
                                  "--hide-scrollbars", "--virtual-time-budget=15000"};
    // Chromium refuses to start as root with its sandbox on.
    if (::geteuid() == 0) argv.push_back("--no-sandbox");
    argv.insert(argv.end(), action.begin(), action.end());
    // canonical() gives the absolute path a file address needs, and throws if the page does not
    // exist.
    argv.push_back("file://" + fs::canonical(page).string() + (hash.empty() ? "" : "#" + hash));
    return run_program(argv, profile.path(), "");
  }

  // The page's stats after it drew.
  Json stats(const fs::path& page, const std::string& hash = "") {
    // The DOM is taken once the page is ready (its stats carry
    // data-ready="1"); a browser that ended before that, slowed by a loaded
    // machine, is started again, three times at most.
    test::Result r;
    for (int attempt = 0; attempt < 3; ++attempt) {
      r = chromium(page, hash, {"--dump-dom"});
      if (r.status == 0 && r.out.find("data-ready=\"1\"") != std::string::npos) break;
    }
    // This check does not end the function: the output is still searched below, and the start of
    // the DOM is reported if it holds no stats.
    EXPECT_EQ(r.status, 0) << r.err.substr(0, 2000);
    // The text must match the tag as Chromium writes the DOM out, where the bare attribute hidden
    // appears with an empty value.
    const std::string open = "<pre id=\"kestrin-stats\" hidden=\"\">";
    const std::size_t from = r.out.find(open);
    // If the opening tag was not found, the search starts at npos and finds nothing either.
    const std::size_t to = r.out.find("</pre>", from);
    if (from == std::string::npos || to == std::string::npos || r.out.find("data-ready=\"1\"") == std::string::npos) {
      ADD_FAILURE() << "the page wrote no stats; its DOM begins:\n" << r.out.substr(0, 3000);
      // The caller gets a Null value, on which any operator[] would throw.
      return Json{};
    }
    // The dumped DOM is HTML, so the escapes of HTML are undone first and those of JSON after
    // that.
    Json s = JsonReader(html_unescaped(r.out.substr(from + open.size(), to - from - open.size()))).read();
    if (s.has("error")) ADD_FAILURE() << "the page failed: " << s["error"].text;
    return s;
  }

  void write_map(const fs::path& dir) {
    const test::Result r = run_program({KESTRIN_MAP_BINARY}, dir, "");
    // An ASSERT in a helper returns from the helper alone. The calling test goes on to stats() and
    // stops at its own HasFailure() check.
    ASSERT_EQ(r.status, 0) << r.err;
  }
};

// What a layer file holds: its waypoints by colour and its track pairs.
struct Counts {
  std::size_t waypoints = 0;
  std::size_t pairs = 0;
  // The counts are doubles so that the map compares directly with the one colours_of() builds from
  // JSON numbers.
  std::map<std::string, double> colours;
};

Counts counts_of(const fs::path& file) {
  Counts c;
  const std::string bytes = read_file(file);
  std::size_t trackpoints = 0;
  // A last line without a line break ends at the end of the file. A carriage return stays on its
  // line but does no harm, as the colour is not the last field.
  for (std::size_t at = 0; at < bytes.size();) {
    std::size_t end = bytes.find('\n', at);
    if (end == std::string::npos) end = bytes.size();
    const std::string line = bytes.substr(at, end - at);
    if (line.rfind("W,", 0) == 0) {
      ++c.waypoints;
      std::size_t field = 0, start = 0;
      // The colour is the sixth field, so five commas are passed. In "W,48.85661,2.35222,Paris;
      // FR,d,orange,1.61,," start ends at the "o" and the next comma closes the field.
      for (std::size_t k = 0; k < 5; ++k) start = line.find(',', start) + 1;
      field = line.find(',', start);
      c.colours[line.substr(start, field - start)] += 1;
    }
    if (line.rfind("T,", 0) == 0) ++trackpoints;
    at = end + 1;
  }
  // A link is written as two T lines, one for each end.
  c.pairs = trackpoints / 2;
  return c;
}

// The sorted map takes the page's own order of colours out of the comparison.
std::map<std::string, double> colours_of(const Json& layer) {
  std::map<std::string, double> out;
  for (const auto& [colour, n] : layer["colors"].members) out[colour] = n.number;
  return out;
}

void expect_only_local_resources(const Json& s) {
  // rfind with position 0 matches at the start of the text or not at all, so it tests the scheme
  // of each address.
  for (const Json& r : s["resources"].items)
    EXPECT_TRUE(r.text.rfind("data:", 0) == 0 || r.text.rfind("blob:", 0) == 0 || r.text.rfind("file:", 0) == 0)
        << "the page asked for " << r.text;
  EXPECT_EQ(s["tiles"]["requested"].number, 0);
}

// The colour (of those given) nearest to a pixel.
std::string nearest(const Json& pixel, const std::map<std::string, std::vector<int>>& colours) {
  // The distance is the squared difference over red, green and blue; the fourth value, opacity, is
  // left out. On a tie the name that sorts first stays, because a later one must be strictly
  // nearer.
  std::string best;
  double best_d = 1e18;
  for (const auto& [name, rgb] : colours) {
    double d = 0;
    for (int i = 0; i < 3; ++i) d += (pixel.items.at(i).number - rgb[i]) * (pixel.items.at(i).number - rgb[i]);
    if (d < best_d) best = name, best_d = d;
  }
  return best;
}

const std::map<std::string, std::vector<int>> kPercentileColours{
    {"red", {255, 0, 0}},        {"fuchsia", {255, 0, 255}}, {"pink", {255, 192, 203}},
    {"orange", {255, 165, 0}},   {"cyan", {0, 255, 255}},    {"blue", {0, 0, 255}}};

TEST_F(Browser, EveryLayerOfARunWithLinksDrawsItsTownsAndLines) {
  TempDir dir;
  for (const char* name : kLayers) fs::copy_file(fs::path(KESTRIN_FIXTURES) / "e2e/matrix-given" / name, dir / name);
  write_map(dir.path());
  const Json s = stats(dir / "map.html", "all");
  if (HasFailure()) return;
  for (const char* name : kLayers) {
    const Counts file = counts_of(dir / name);
    const Json& layer = s["layers"][name];
    EXPECT_TRUE(layer["shown"].boolean) << name;
    EXPECT_EQ(layer["circles"].number, file.waypoints) << name;
    EXPECT_EQ(layer["lines"].number, file.pairs) << name;
    EXPECT_EQ(colours_of(layer), file.colours) << name;
  }
  // The loop above compares the page with the file as counts_of() reads it. These fixed figures
  // also catch a mistake that both readings would share.
  EXPECT_EQ(s["layers"]["patents.txt"]["circles"].number, 4);
  EXPECT_EQ(s["layers"]["patents.txt"]["lines"].number, 5);
  EXPECT_EQ(s["layers"]["patents.txt"]["first"]["name"].text, "Paris; FR");
  EXPECT_EQ(s["layers"]["patents.txt"]["first"]["color"].text, "orange");
  EXPECT_EQ(s["layers"]["ztest.txt"]["first"]["color"].text, "LimeGreen");
  EXPECT_TRUE(s["base"]["shown"].boolean);
  EXPECT_GT(s["base"]["countries"].number, 200);
  EXPECT_TRUE(s["base"]["drawn"].boolean) << s["base"]["landPixels"].number << " of " << s["base"]["viewPixels"].number;
  expect_only_local_resources(s);
}

TEST_F(Browser, TheFirstLayerAloneIsOnAtFirstAndItsTownsShowTheirColours) {
  TempDir dir;
  for (const char* name : kLayers) fs::copy_file(fs::path(KESTRIN_FIXTURES) / "e2e/matrix-given" / name, dir / name);
  write_map(dir.path());
  // Without address options the page opens in its initial state.
  const Json s = stats(dir / "map.html");
  if (HasFailure()) return;
  const Json& patents = s["layers"]["patents.txt"];
  EXPECT_TRUE(patents["shown"].boolean);
  for (const char* name : {"ipatents.txt", "ztest.txt", "iztest.txt"}) {
    EXPECT_FALSE(s["layers"][name]["shown"].boolean) << name;
    EXPECT_EQ(s["layers"][name]["circles"].number, 0) << name;  // made only when switched on
  }
  // The pixel at Paris, drawn over land and a line, is Paris's orange.
  ASSERT_TRUE(patents["first"].has("pixel"));
  // A drawn pixel need not have the exact colour, so the nearest of the six is asked for.
  EXPECT_EQ(nearest(patents["first"]["pixel"], kPercentileColours), "orange")
      << patents["first"]["pixel"].items.at(0).number << "," << patents["first"]["pixel"].items.at(1).number << ","
      << patents["first"]["pixel"].items.at(2).number;
  EXPECT_TRUE(s["base"]["drawn"].boolean);
  expect_only_local_resources(s);
}

std::vector<std::string> texts(const Json& pair) {
  std::vector<std::string> out;
  for (const Json& t : pair.items) out.push_back(t.text);
  return out;
}

TEST_F(Browser, PointingAtATownOrALineShowsItsNameAndDesc) {
  TempDir dir;
  for (const char* name : kLayers) fs::copy_file(fs::path(KESTRIN_FIXTURES) / "e2e/matrix-given" / name, dir / name);
  write_map(dir.path());
  const Json s = stats(dir / "map.html", "hover");
  if (HasFailure()) return;
  // The page reports the name and the description of what it pointed at, in that order.
  EXPECT_EQ(texts(s["hover"]["town"]), (std::vector<std::string>{"Paris; FR", "N = 4;Paris; FR top-25%"}));
  EXPECT_EQ(texts(s["hover"]["line"]), (std::vector<std::string>{"Amsterdam---Hillview NY", "weight = 1"}));
}

TEST_F(Browser, MarkupInALayerFileStaysText) {
  TempDir top;
  // The folder name holds an entity as plain characters. The title must show it unchanged, which
  // fails if the name is written unescaped or escaped twice.
  const fs::path dir = top / "<b>run &amp;";
  fs::create_directory(dir);
  // Taken as markup, this would add an image to the page and change its title; the counts and the
  // title below would show it.
  const std::string town = "<img src=x onerror=\"document.title='pwned'\">";
  // The closing tag would end a script element that held the layer data, and the rest would start
  // a new one.
  const std::string desc = "</script><script>document.title='pwned'</script><!--";
  const std::string link = "<b>A</b>---<i>B</i>";
  test::write_file(dir / "ztest.txt", "type,latitude,longitude,name,desc,color,n,width,end_track\r\n"
                                      "W,48.85661,2.35222," + town + "," + desc + ",DarkGreen,1.61,,\r\n"
                                      "\r\n"
                                      "T,30.00000,-20.00000," + link + ",weight = 1 & <u>,,,0.69,\r\n"
                                      "T,10.00000,-40.00000," + link + ",weight = 1 & <u>,,,0.69,1\r\n");
  write_map(dir);
  const Json s = stats(dir / "map.html", "hover");
  if (HasFailure()) return;
  EXPECT_EQ(texts(s["hover"]["town"]), (std::vector<std::string>{town, desc}));
  EXPECT_EQ(texts(s["hover"]["line"]), (std::vector<std::string>{link, "weight = 1 & <u>"}));
  EXPECT_EQ(s["title"].text, "kestrin map: <b>run &amp;");
  EXPECT_EQ(s["images"].number, 0);
  // Markup that came alive as a script would raise this number.
  EXPECT_EQ(s["scripts"].number, 5);
  EXPECT_EQ(s["layers"]["ztest.txt"]["first"]["color"].text, "DarkGreen");
  expect_only_local_resources(s);
}

TEST_F(Browser, OnlyTheOnlineTilesAskTheNetworkAndOnlyWhenChosen) {
  // The check of the other tests sees a request when there is one: the
  // online tiles, chosen here, are asked for (and fail, the proxy being dead).
  TempDir dir;
  fs::copy_file(fs::path(KESTRIN_FIXTURES) / "e2e/no-links/patents.txt", dir / "patents.txt");
  write_map(dir.path());
  const Json s = stats(dir / "map.html", "online");
  if (HasFailure()) return;
  // Choosing the online tiles switches the built-in outlines off.
  EXPECT_FALSE(s["base"]["shown"].boolean);
  EXPECT_GT(s["tiles"]["requested"].number, 0);
  // A tile request that has not failed yet when the page writes its figures
  // (a loaded machine) is not among the resources: only those listed are
  // checked.
  for (const Json& r : s["resources"].items)
    EXPECT_EQ(r.text.rfind("https://tile.openstreetmap.org/", 0), 0u) << r.text;
  EXPECT_EQ(s["layers"]["patents.txt"]["circles"].number, 5);
}

TEST_F(Browser, ARunWithoutLinksHasNoLines) {
  TempDir dir;
  for (const char* name : kLayers) fs::copy_file(fs::path(KESTRIN_FIXTURES) / "e2e/no-links" / name, dir / name);
  write_map(dir.path());
  const Json s = stats(dir / "map.html", "all");
  if (HasFailure()) return;
  for (const char* name : kLayers) {
    EXPECT_EQ(s["layers"][name]["circles"].number, 5) << name;
    EXPECT_EQ(s["layers"][name]["lines"].number, 0) << name;
  }
  // Zero lines must not come at the cost of the waypoints: the colours still have to agree with
  // the file.
  EXPECT_EQ(colours_of(s["layers"]["iztest.txt"]), counts_of(dir / "iztest.txt").colours);
  expect_only_local_resources(s);
}

// A layer file of 2,046 towns and 50,000 links between them, as a large run
// with a link matrix writes it.
void write_large_layer(const fs::path& file) {
  // The fixed seed gives the same towns and links on each run with the same standard library.
  std::mt19937 random(2046);
  std::uniform_real_distribution<double> latitude(-55, 70), longitude(-180, 180);
  std::uniform_int_distribution<int> town(0, 2045);
  const char* colours[] = {"red", "fuchsia", "pink", "orange", "cyan", "blue"};
  // The coordinates are kept as text, so that the ends of a link repeat the digits of its towns
  // exactly.
  std::vector<std::string> lat(2046), lon(2046);
  char buf[64];
  std::string out = "type,latitude,longitude,name,desc,color,n,width,end_track";
  for (int i = 0; i < 2046; ++i) {
    std::snprintf(buf, sizeof buf, "%.5f", latitude(random));
    lat[i] = buf;
    std::snprintf(buf, sizeof buf, "%.5f", longitude(random));
    lon[i] = buf;
    const std::string name = "Town" + std::to_string(i) + "; XX";
    out += "\r\nW," + lat[i] + "," + lon[i] + "," + name + ",N = 3;" + name + " top-50%," + colours[i % 6] + ",1.39,,";
  }
  out += "\r\n";
  for (int k = 0; k < 50000; ++k) {
    // Both ends may be the same town. Such a link still counts as a line, as the test expects all
    // 50,000.
    const int a = town(random), b = town(random);
    const std::string name = "Town" + std::to_string(a) + "---Town" + std::to_string(b);
    // One link in ten, 5,000 in all, is wider and heavier, so the layer holds two line widths.
    const char* width = k % 10 == 0 ? "1.61" : "0.69";
    const char* weight = k % 10 == 0 ? "4" : "1";
    out += "\r\nT," + lat[a] + "," + lon[a] + "," + name + ",weight = " + weight + ",,," + width + ",\r\nT," + lat[b] +
           "," + lon[b] + "," + name + ",weight = " + weight + ",,," + width + ",1\r\n";
  }
  test::write_file(file, out);
}

TEST_F(Browser, TwoThousandTownsAndFiftyThousandLinesOpenAndPanInGoodTime) {
  TempDir dir;
  write_large_layer(dir / "patents.txt");
  write_map(dir.path());
  // This time includes the start of the browser and any repeated attempt in stats(), so it is
  // printed but not checked. The limits apply to the times the page measured itself.
  const auto start = std::chrono::steady_clock::now();
  const Json s = stats(dir / "map.html", "pan");
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (HasFailure()) return;
  const Json& layer = s["layers"]["patents.txt"];
  EXPECT_EQ(layer["circles"].number, 2046);
  EXPECT_EQ(layer["lines"].number, 50000);
  // From the start of the page's script until the map has drawn.
  const double draw_ms = s["timing"]["draw"].number;
  EXPECT_LT(draw_ms, 10000);
  // Six pans and four zoom steps, each redrawn in full.
  ASSERT_EQ(s["timing"]["pans"].items.size(), 10u);
  std::string pans;
  for (const Json& t : s["timing"]["pans"].items) {
    EXPECT_LT(t.number, 10000);
    pans += std::to_string(static_cast<int>(t.number)) + " ";
  }
  std::printf("large layer: drawn in %.0f ms; redraws after pans and zooms (ms): %s; browser run %.1f s\n", draw_ms,
              pans.c_str(), seconds);
  // The property goes into the test report, where runs can be compared.
  RecordProperty("draw_ms", static_cast<int>(draw_ms));
  expect_only_local_resources(s);
}

// 300,000 links, more than a script may pass as the arguments of one call
// (about 125,000): every line is drawn. The towns lie north of 10 degrees
// south, and the first line joins two towns of their own far south, so
// that the pixel in its middle is drawn by that line alone.
TEST_F(Browser, ThreeHundredThousandLinesAreAllDrawn) {
  TempDir dir;
  const int towns = 2000, links = 300000;
  std::mt19937 random(300000);
  std::uniform_real_distribution<double> latitude(-10, 70), longitude(-170, 170);
  std::uniform_int_distribution<int> town(0, towns - 1);
  char buf[64];
  std::vector<std::string> lat(towns), lon(towns);
  std::string out = "type,latitude,longitude,name,desc,color,n,width,end_track";
  for (int i = 0; i < towns; ++i) {
    std::snprintf(buf, sizeof buf, "%.5f", latitude(random));
    lat[i] = buf;
    std::snprintf(buf, sizeof buf, "%.5f", longitude(random));
    lon[i] = buf;
    out += "\r\nW," + lat[i] + "," + lon[i] + ",T" + std::to_string(i) + ",d,blue,1.10,,";
  }
  // No other town lies south of -10, so nothing else crosses the latitude of -40 between these
  // two.
  out += "\r\nW,-40.00000,-100.00000,South A,d,red,0.69,,\r\nW,-40.00000,-60.00000,South B,d,red,0.69,,\r\n";
  out += "\r\nT,-40.00000,-100.00000,South A---South B,w,,,1.61,\r\nT,-40.00000,-60.00000,South A---South B,w,,,1.61,1\r\n";
  // The count starts at 1 because the line in the south is already written: 1 + 299,999 makes
  // 300,000.
  for (int k = 1; k < links; ++k) {
    const int a = town(random), b = town(random);
    const char* width = k % 10 == 0 ? "1.61" : "0.69";
    out += "\r\nT," + lat[a] + "," + lon[a] + ",L,w,,,";
    out += width;
    out += ",\r\nT," + lat[b] + "," + lon[b] + ",L,w,,,";
    out += width;
    out += ",1\r\n";
  }
  test::write_file(dir / "patents.txt", out);
  write_map(dir.path());
  const Json s = stats(dir / "map.html");
  if (HasFailure()) return;
  const Json& layer = s["layers"]["patents.txt"];
  EXPECT_EQ(layer["circles"].number, towns + 2);
  EXPECT_EQ(layer["lines"].number, links);
  // The page reports the lines it holds and the lines it drew as separate figures, and both must
  // be complete.
  EXPECT_EQ(layer["linesDrawn"].number, links);
  // The middle of the first line: drawn (not see-through) on the canvas of the lines.
  ASSERT_TRUE(layer.has("firstLine")) << "the page gave no pixel of its first line";
  // Item 3 of a pixel is its opacity, after red, green and blue.
  EXPECT_GT(layer["firstLine"]["pixel"].items.at(3).number, 0);
  EXPECT_TRUE(s["base"]["drawn"].boolean);
  std::printf("300,000 lines: drawn in %.0f ms\n", s["timing"]["draw"].number);
}

TEST_F(Browser, ScreenshotOfTheSampleRun) {
  TempDir top;
  const fs::path dir = top / "kestrin-sample";  // the page's title
  fs::create_directory(dir);
  sample::Shape shape;
  shape.town_list = fs::path(KESTRIN_SOURCE_DIR) / "sample/towns.tsv";
  sample::write_sample(dir, shape);
  const test::Result run = run_program({KESTRIN_BINARY}, dir, "\r\r");
  ASSERT_EQ(run.status, 0) << run.err;
  write_map(dir);

  const Json s = stats(dir / "map.html");
  if (HasFailure()) return;
  const Counts patents = counts_of(dir / "patents.txt");
  // Without this, a sample run with no links would pass the comparison of lines as 0 against 0.
  EXPECT_GT(patents.pairs, 0u);
  EXPECT_EQ(s["layers"]["patents.txt"]["circles"].number, patents.waypoints);
  EXPECT_EQ(s["layers"]["patents.txt"]["lines"].number, patents.pairs);
  EXPECT_TRUE(s["base"]["drawn"].boolean);
  expect_only_local_resources(s);

  fs::create_directories(KESTRIN_MAP_ARTIFACTS);
  const fs::path shot = fs::path(KESTRIN_MAP_ARTIFACTS) / "sample-map.png";
  // A picture left by an earlier run is removed, so the file read below can come from this run
  // alone.
  fs::remove(shot);
  const test::Result r = chromium(dir / "map.html", "", {"--screenshot=" + shot.string()});
  ASSERT_EQ(r.status, 0) << r.err.substr(0, 2000);
  const std::string png = read_file(shot);
  // The header check reads up to byte 23, so a shorter file must stop the test here.
  ASSERT_GT(png.size(), 24u);
  EXPECT_EQ(png.substr(0, 8), "\x89PNG\r\n\x1a\n");
  // IHDR: width and height, big-endian, at bytes 16 and 20.
  auto be32 = [&png](std::size_t at) {
    // char may be signed, and a byte such as 0xB0 would then spread its sign over the higher bits.
    // With the casts the bytes 00 00 04 B0 give 4 * 256 + 176 = 1200, the width set by
    // --window-size.
    return (static_cast<unsigned char>(png[at]) << 24) | (static_cast<unsigned char>(png[at + 1]) << 16) |
           (static_cast<unsigned char>(png[at + 2]) << 8) | static_cast<unsigned char>(png[at + 3]);
  };
  EXPECT_EQ(be32(16), 1200u);
  EXPECT_EQ(be32(20), 800u);
  std::printf("screenshot of the sample run: %s\n", shot.c_str());
}

TEST_F(Browser, AWholeRunFromGeocodingOnPutsKnownTownsWhereTheyAre) {
  // kestrin-geocode writes geo.txt for the sample's words.dbf, kestrin
  // draws the layers from it, kestrin-map makes the page: inland towns of
  // the sample stand within 25 km of tzdata's coordinates (sample/towns.tsv),
  // drawn, and on land of the country outlines.
  TempDir dir;
  sample::Shape shape;
  shape.town_list = fs::path(KESTRIN_SOURCE_DIR) / "sample/towns.tsv";
  sample::write_sample(dir.path(), shape);
  // With the old file gone, the coordinates on the map can come from the geocoder alone.
  fs::remove(dir / "geo.txt");
  const test::Result g = run_program({KESTRIN_GEOCODE_BINARY}, dir.path(), "");
  ASSERT_EQ(g.status, 2) << g.err;  // the sample holds research stations and islands
  ASSERT_EQ(run_program({KESTRIN_BINARY}, dir.path(), "\r\r").status, 0);
  write_map(dir.path());
  const Json s = stats(dir / "map.html", "towns");
  if (HasFailure()) return;
  const struct {
    const char* name;
    double lat, lon;  // tzdata's
  } known[] = {{"Denver CO; US", 39.7392, -104.9842}, {"Madrid; ES", 40.4000, -3.6833},
               {"Moscow; RU", 55.7558, 37.6178},      {"Johannesburg; ZA", -26.2500, 28.0000},
               {"Sao Paulo; BR", -23.5333, -46.6167}};
  const Json& towns = s["layers"]["patents.txt"]["towns"];
  EXPECT_EQ(towns.items.size(), counts_of(dir / "patents.txt").waypoints);
  for (const auto& k : known) {
    // The pointer leads into s, which outlives the loop, and stays null if no town has the name.
    const Json* town = nullptr;
    for (const Json& t : towns.items)
      if (t["name"].text == k.name) town = &t;
    ASSERT_NE(town, nullptr) << k.name << " is not on the map";
    EXPECT_LE(test::km_between((*town)["lat"].number, (*town)["lng"].number, k.lat, k.lon), 25) << k.name;
    // The pixel is an array when the town lies in the view; the kind is checked before its items
    // are read.
    ASSERT_EQ((*town)["pixel"].kind, Json::Kind::Array) << k.name << " is outside the view";
    EXPECT_GT((*town)["pixel"].items.at(3).number, 128) << k.name << " is not drawn";
    // The base pixel is taken from the outlines without the town's circle, and land there is fully
    // opaque.
    EXPECT_EQ((*town)["base"].items.at(3).number, 255) << k.name << " is not on land";
  }
}

}  // namespace
}  // namespace kestrin::map
