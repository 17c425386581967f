// kestrin-export as a program, in a temporary copy of a finished run: the
// files of each format byte for byte, the inputs untouched, what missing
// inputs, an unwritable file, a busy folder and a wrong command line give.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "base/folder_lock.h"
#include "support/test_support.h"

namespace kestrin::exports {
namespace {

namespace fs = std::filesystem;
using test::read_file;
using test::run_program;
using test::TempDir;
using test::write_file;

// KESTRIN_FIXTURES is a string literal, made a path so that / can join names to it. Each folder
// below holds one finished run.
const fs::path kRuns = fs::path(KESTRIN_FIXTURES) / "e2e";
const fs::path kExpected = fs::path(KESTRIN_FIXTURES) / "export";

// args is taken by value because the program's own name goes in front of it. The program starts
// inside dir, which is why messages call a folder that was not named ".", and its standard input
// is empty.
test::Result export_in(const fs::path& dir, std::vector<std::string> args,
                       const char* binary = KESTRIN_EXPORT_BINARY) {
  args.insert(args.begin(), binary);
  return run_program(args, dir, "");
}

// The files a run left (its standard output and error aside).
void copy_run(const std::string& run, const fs::path& to) {
  // copy_file throws when the target exists, so the folder must not hold a file of the same name
  // yet.
  for (const auto& e : fs::directory_iterator(kRuns / run)) {
    const std::string name = e.path().filename().string();
    if (name != "stdout" && name != "stderr") fs::copy_file(e.path(), to / name);
  }
}

// Every file of the folder with its bytes.
std::map<std::string, std::string> contents(const fs::path& dir) {
  std::map<std::string, std::string> files;
  for (const auto& e : fs::directory_iterator(dir)) files[e.path().filename().string()] = read_file(e.path());
  return files;
}

// The order within each list counts: the program reports its files in this order, and the test
// below joins the lists into the expected output.
const std::map<std::string, std::vector<std::string>> kFiles = {
    {"geojson", {"patents.geojson", "ipatents.geojson", "ztest.geojson", "iztest.geojson"}},
    {"gexf", {"network.gexf"}},
    {"graphml", {"network.graphml"}},
    {"pajek", {"network.net"}},
    {"vosviewer", {"vosviewer-map.txt", "vosviewer-network.txt"}},
};

TEST(ExportProgram, EachFormatOfARunWithLinksByteForByte) {
  std::vector<std::string> all_files;
  std::string all_out;
  // The format all must come last: it is held against the file names and output gathered from the
  // five formats before it.
  for (const std::string format : {"geojson", "gexf", "graphml", "pajek", "vosviewer", "all"}) {
    // A fresh folder for each format, or the files of the previous one would count among the
    // inputs.
    TempDir dir;
    copy_run("matrix-given", dir.path());
    const std::map<std::string, std::string> before = contents(dir.path());
    const test::Result r = export_in(dir.path(), {format});
    EXPECT_EQ(r.status, 0) << format << ": " << r.err;
    EXPECT_EQ(r.err, "") << format;
    std::vector<std::string> files = format == "all" ? all_files : kFiles.at(format);
    std::string out;
    // The layers hold 4 towns and the network 5, so the expected line depends on the kind of file:
    // 4 towns, 5 lines for patents.geojson but 5 towns, 5 links for network.gexf.
    for (const std::string& f : files)
      out += f + (f.find(".geojson") != std::string::npos ? ": 4 towns, 5 lines\n" : ": 5 towns, 5 links\n");
    if (format == "all") {
      EXPECT_EQ(r.out, all_out);
    } else {
      EXPECT_EQ(r.out, out) << format;
      all_files.insert(all_files.end(), files.begin(), files.end());
      all_out += out;
    }
    // The inputs keep their bytes; the new files are the expected ones.
    std::map<std::string, std::string> after = contents(dir.path());
    for (const std::string& f : files) {
      // Stops here if the file is missing, since after[f] would quietly add an empty entry.
      ASSERT_TRUE(after.count(f)) << format << ": " << f;
      EXPECT_EQ(after[f], read_file(kExpected / "matrix-given" / f)) << format << ": " << f;
      after.erase(f);
    }
    // With the expected files taken out, what remains must equal the folder before the export,
    // which rules out changed inputs and leftover files alike.
    EXPECT_EQ(after, before) << format;
  }
}

TEST(ExportProgram, MissingInputsAreToldAndGiveStatusTwo) {
  {  // A run without a link matrix: its layers, and no network.
    TempDir dir;
    copy_run("no-links", dir.path());
    // Missing links do not stop the layers: the four geojson files are written, each network
    // format adds its own message, and the status still becomes 2.
    const test::Result r = export_in(dir.path(), {"all"});
    EXPECT_EQ(r.status, 2);
    const std::string missing =
        ": no coocc.dbf in .: the link matrix comes from a kestrin run that generates the links (answer Y "
        "when "
        "it asks) or from tandrel.exe\n";
    EXPECT_EQ(r.err, "kestrin-export: gexf" + missing + "kestrin-export: graphml" + missing +
                         "kestrin-export: pajek" + missing + "kestrin-export: vosviewer" + missing);
    EXPECT_EQ(r.out,
              "patents.geojson: 5 towns, 0 lines\nipatents.geojson: 5 towns, 0 lines\n"
              "ztest.geojson: 5 towns, 0 lines\niztest.geojson: 5 towns, 0 lines\n");
    for (const char* f : {"network.gexf", "network.graphml", "network.net", "vosviewer-map.txt"})
      EXPECT_FALSE(fs::exists(dir / f)) << f;
  }
  {  // An empty folder, named on the command line.
    TempDir dir;
    fs::create_directory(dir / "run");
    const test::Result r = export_in(dir.path(), {"geojson", "run"});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(
        r.err,
        "kestrin-export: geojson: no layer file (patents.txt, ipatents.txt, ztest.txt, iztest.txt) in run: "
        "run kestrin there first\n");
    EXPECT_TRUE(fs::is_empty(dir / "run"));
  }
  {  // A line that cannot be read is left out and told; the rest is written.
    TempDir dir;
    write_file(dir / "ztest.txt",
               "type,latitude,longitude,name,desc,color,n,width,end_track\r\n"
               "W,91.5,2.0,Far; XX,N of patents = 1; top-25% (obs/exp)=(0.0/0.2),Grey,0.69,,\r\n"
               "W,48.85661,2.35222,Paris; FR,N of patents = 4; top-25% (obs/exp)=(1.0/0.8),LimeGreen,1.61,,");
    const test::Result r = export_in(dir.path(), {"geojson"});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err,
              "kestrin-export: geojson: ztest.txt:2: latitude 91.5 is outside -90 to 90; line skipped\n");
    EXPECT_EQ(r.out, "ztest.geojson: 1 town, 0 lines\n");
    EXPECT_NE(read_file(dir / "ztest.geojson").find("\"name\":\"Paris; FR\""), std::string::npos);
  }
}

TEST(ExportProgram, AFileThatCannotBeWrittenLeavesTheOldOne) {
  TempDir dir;
  copy_run("matrix-given", dir.path());
  write_file(dir / "network.gexf", "old");
  fs::create_directory(dir / "network.gexf.new");  // where the new file would go
  test::Result r = export_in(dir.path(), {"gexf"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "kestrin-export: Error EXPORT/1002  Create error: network.gexf (DOS Error 21)\n");
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(read_file(dir / "network.gexf"), "old");
  fs::remove(dir / "network.gexf.new");

  // A full disk (the write seam of the test build): the file written
  // beside is dropped, the old one stays.
  ::setenv("KESTRIN_WRITE_SEAM", "fail:1", 1);
  // The child process inherits the variable, so it is set just for this call and cleared before
  // the next run.
  r = export_in(dir.path(), {"graphml"}, KESTRIN_EXPORT_SEAMED_BINARY);
  ::unsetenv("KESTRIN_WRITE_SEAM");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "kestrin-export: Error EXPORT/1003  Write error: network.graphml (DOS Error 28)\n");
  EXPECT_FALSE(fs::exists(dir / "network.graphml"));
  // Neither the final name nor the one it is written under may be left with part of a file.
  EXPECT_FALSE(fs::exists(dir / "network.graphml.new"));
  EXPECT_EQ(read_file(dir / "network.gexf"), "old");

  // kestrin-export itself reads no seam from its environment.
  ::setenv("KESTRIN_WRITE_SEAM", "fail:1", 1);
  r = export_in(dir.path(), {"graphml"});
  ::unsetenv("KESTRIN_WRITE_SEAM");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(fs::exists(dir / "network.graphml"));
}

TEST(ExportProgram, AFolderThatARunHoldsIsLeftAlone) {
  TempDir dir;
  copy_run("matrix-given", dir.path());
  // Read before the lock is taken, so the comparison at the end would also show a file added by
  // the lock.
  const std::map<std::string, std::string> before = contents(dir.path());
  // The lock stands in for a running kestrin and must stay in scope until the export has ended;
  // take gives 0 on success.
  FolderLock run;
  ASSERT_EQ(run.take(dir.path()), 0);
  const test::Result r = export_in(dir.path(), {"all"});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err, "kestrin-export: . is in use by a kestrin run; export again once it has ended\n");
  EXPECT_EQ(contents(dir.path()), before);
}

TEST(ExportProgram, CommandLine) {
  TempDir dir;
  test::Result r = export_in(dir.path(), {"--help"});
  EXPECT_EQ(r.status, 0);
  // 55 is the length of this first line; the help text after it may change freely.
  EXPECT_EQ(r.out.substr(0, 55), "usage: kestrin-export FORMAT [FOLDER] [--encoding NAME]");
  EXPECT_EQ(export_in(dir.path(), {"--version"}).out, "kestrin-export " KESTRIN_VERSION "\n");
  // A command line with the first line it must put on standard error. A wrong command line gives
  // status 1, where missing inputs give 2.
  struct Case {
    std::vector<std::string> args;
    std::string first_line;
  } cases[] = {
      {{}, "usage: kestrin-export FORMAT [FOLDER] [--encoding NAME]"},
      {{"shapefile"}, "kestrin-export: unknown format shapefile"},
      {{"gexf", "--frobnicate"}, "kestrin-export: unknown option --frobnicate"},
      {{"gexf", "a", "b"}, "usage: kestrin-export FORMAT [FOLDER] [--encoding NAME]"},
      {{"gexf", "--encoding"}, "kestrin-export: --encoding needs a name"},
      {{"gexf", "--encoding=UTF-16"},
       "kestrin-export: unknown encoding UTF-16: name a one-byte encoding as iconv knows it (Windows-1252, "
       "ISO-8859-15, CP850, CP437, WINDOWS-1250, ...; iconv --list lists them)"},
      {{"gexf", "nowhere"}, "kestrin-export: no folder nowhere"},
  };
  for (const Case& c : cases) {
    r = export_in(dir.path(), c.args);
    EXPECT_EQ(r.status, 1) << c.first_line;
    EXPECT_EQ(r.err.substr(0, r.err.find('\n')), c.first_line);
    EXPECT_EQ(r.out, "");
  }
  // No command line above, --help and --version included, may leave a file behind or create the
  // folder nowhere.
  EXPECT_TRUE(fs::is_empty(dir.path()));
}

}  // namespace
}  // namespace kestrin::exports
