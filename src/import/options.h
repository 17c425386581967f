// The command line of kestrin-import:
//   kestrin-import [options] LINKS.csv [PATENTS.csv] [FOLDER]
// With two names, the second is PATENTS when it is a file or ends in .csv,
// .tsv or .txt, else FOLDER. FOLDER defaults to the current folder and is
// made when missing.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "import/columns.h"

namespace kestrin::import {

struct Options {
  std::string links;
  std::string patents;  // empty: none
  std::string folder = ".";
  ColumnNames columns;
  char separator = 0;    // 0: from each file's header line
  std::string encoding;  // empty: UTF-8
  bool geocode = false;  // geo.txt by the gazetteer of kestrin-geocode
  bool strict = false;
  bool force = false;
  bool help = false;
  bool version = false;
};

extern const char kUsage[];

// The options of argv[1..]; throws ImportError (with the usage hint) on an
// unknown option, a missing value or a wrong number of names.
Options parse_options(const std::vector<std::string>& args);

}  // namespace kestrin::import
