/*
 * Turns the command line into an Options in one pass from left to right: an option sets its field
 * at once, while other words are gathered as names and get their roles after the loop, by their
 * number and, when there are two, by looks_like_table. Wrong usage leaves as an ImportError made
 * by usage_error. Whether LINKS exists is not tested here.
 */
#include "import/options.h"

#include <filesystem>

#include "import/import_error.h"

namespace kestrin::import {

// A const array at namespace scope has internal linkage by default; the extern declaration in
// options.h lets main.cpp print this one. The exit statuses told here are those main returns, so
// the two must change together.
const char kUsage[] =
    "usage: kestrin-import [options] LINKS.csv [PATENTS.csv] [FOLDER]\n"
    "\n"
    "Makes a kestrin folder from delimited tables with a header line (comma,\n"
    "semicolon or tab between fields, RFC 4180 quoting): LINKS has a row per\n"
    "patent and location (patent id, place, state or empty, country code,\n"
    "optionally latitude and longitude); PATENTS a row per patent (patent id,\n"
    "citation count). Without PATENTS the counts come from a citations column\n"
    "of LINKS, or are 0. It writes ti.dbf, temp2.dbf, words.dbf and, when the\n"
    "links carry coordinates, geo.txt in FOLDER (default: the current folder),\n"
    "which must not hold them yet. Rows that cannot be imported are reported\n"
    "with file and line and left out.\n"
    "\n"
    "Columns, by header name (the usual names are tried when not given):\n"
    "  --patent NAME      patent id        (patent_id, patent, patnr, ...)\n"
    "  --citations NAME   citation count   (citations, citation_count, ...)\n"
    "  --city NAME        place            (city, place, town, ...)\n"
    "  --state NAME       state code       (state, state_code, region, ...)\n"
    "  --country NAME     country code     (country, country_code, ...)\n"
    "  --lat NAME, --lon NAME   coordinates (latitude/lat, longitude/lon/lng)\n"
    "Other options:\n"
    "  --separator C      ',', ';' or 'tab' (default: from the header line)\n"
    "  --encoding NAME    the files' encoding, an iconv name (default UTF-8);\n"
    "                     the tables are written in UTF-8\n"
    "  --geocode          geo.txt from the gazetteer of kestrin-geocode (in\n"
    "                     place of coordinates of LINKS); its report follows\n"
    "                     the summary\n"
    "  --strict           stop at the first bad row, writing nothing\n"
    "  --force            replace the files of an earlier import (and remove\n"
    "                     its link matrix coocc.dbf)\n"
    "  --help, --version\n"
    "\n"
    "Exit status: 0 when every row was imported (and, with --geocode, every\n"
    "location found), 2 when rows were left out (or locations not found),\n"
    "1 when nothing was written.\n";

namespace {

// The ending is tried as well, so that a missing patents.csv still counts as PATENTS and not as a
// folder. Only the all-lower and all-upper spellings match: a missing Patents.Csv is taken as
// FOLDER.
bool looks_like_table(const std::string& name) {
  const std::filesystem::path p(name);
  // With ec, a path that cannot be examined gives false; the overload without it would throw
  // filesystem_error, which main does not catch.
  std::error_code ec;
  if (std::filesystem::is_regular_file(p, ec)) return true;
  const std::string ext = p.extension().string();
  return ext == ".csv" || ext == ".tsv" || ext == ".txt" || ext == ".CSV" || ext == ".TSV" || ext == ".TXT";
}

ImportError usage_error(const std::string& what) {
  return ImportError{"", 0, what + " (kestrin-import --help tells the options)"};
}

// Never returns 0, which in Options means that the header line decides. The last spelling of tab
// is a backslash and a t, as a shell passes them on from single quotes.
char separator_of(const std::string& v) {
  if (v == "," || v == "comma") return ',';
  if (v == ";" || v == "semicolon") return ';';
  if (v == "tab" || v == "\t" || v == "\\t") return '\t';
  throw usage_error("--separator takes ',', ';' or 'tab', not " + shown(v));
}

}  // namespace

Options parse_options(const std::vector<std::string>& args) {
  Options o;
  std::vector<std::string> names;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // Takes the next argument whatever it looks like, so `--city --strict` asks for a column named
    // "--strict". Moving i on here keeps the loop from reading the value as an argument of its
    // own.
    auto value = [&]() -> std::string {
      if (i + 1 >= args.size()) throw usage_error(a + " needs a value");
      return args[++i];
    };
    if (a == "--help" || a == "-h") {
      o.help = true;
    } else if (a == "--version") {
      o.version = true;
    } else if (a == "--strict") {
      o.strict = true;
    } else if (a == "--force") {
      o.force = true;
    } else if (a == "--geocode") {
      o.geocode = true;
    } else if (a == "--patent") {
      o.columns.patent = value();
    } else if (a == "--citations") {
      o.columns.citations = value();
    } else if (a == "--city") {
      o.columns.city = value();
    } else if (a == "--state") {
      o.columns.state = value();
    } else if (a == "--country") {
      o.columns.country = value();
    } else if (a == "--lat") {
      o.columns.lat = value();
    } else if (a == "--lon") {
      o.columns.lon = value();
    } else if (a == "--separator") {
      o.separator = separator_of(value());
    } else if (a == "--encoding") {
      o.encoding = value();
    } else if (a.size() > 1 && a[0] == '-') {
      // Options match as whole words, so `--city=town` ends here. A lone "-" does not: it counts
      // as a name.
      throw usage_error("unknown option " + shown(a));
    } else {
      names.push_back(a);
    }
  }
  // Stands before the checks on names, so that --help needs no LINKS; an unknown option on the
  // same command line has already thrown.
  if (o.help || o.version) return o;
  if (names.empty()) throw usage_error("no LINKS table given");
  if (names.size() > 3) throw usage_error("more than three names given");
  o.links = names[0];
  // Three names go by position alone, whatever their endings.
  if (names.size() == 3) {
    o.patents = names[1];
    o.folder = names[2];
  } else if (names.size() == 2) {
    (looks_like_table(names[1]) ? o.patents : o.folder) = names[1];
  }
  return o;
}

}  // namespace kestrin::import
