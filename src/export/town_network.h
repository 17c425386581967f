// The town network of a finished run, read from its tables for the network
// exports (GEXF, GraphML, Pajek, VOSviewer).
//
// A town of the network is a record of words.dbf that geo.dbf places: the
// first record of geo.dbf (in record order, marked or not) whose WORD finds
// it as the run ties the two tables (a seek of geo.dbf's WORD in words.dbf's
// WORD order, tables/order.h) gives its latitude and longitude. Towns stand
// in words.dbf record order; the record number is the town's number, its
// row of coocc.dbf and its column "V<number>" there.
//
// A link joins towns i < j whose cell in coocc.dbf (record i, field Vj) is
// above 0; the matrix is symmetric, so its upper half holds every link once.
// A missing row or column, or a column that holds no number, is no link.
// Links stand in the order of (i, j).
//
// Texts: a town's name is WORD without the blanks around it, as UTF-8 by the
// text rule (text/text_encoding.h) with control characters as blanks (no
// network format can hold them). Numbers are their table texts without
// blanks ("48.85661", "0.83333", "2"), as JSON and XML read them.
//
// Reading opens the three tables read-only (tables/dbf_file.h) and writes
// nothing. A table that is missing, unreadable or held by a run, or lacks a
// field (words.dbf: WORD, FWORDCOUNT, PATCOUNT, WORDCOUNT; geo.dbf: LATIT,
// LONGIT, WORD), gives no network and a problem that says what to do.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "base/error.h"
#include "text/text_encoding.h"

namespace kestrin::exports {

struct Town {
  std::uint32_t number = 0;         // words.dbf record number
  std::string name;                 // UTF-8, one line
  std::string latitude, longitude;  // number texts, from geo.dbf
  double lat = 0, lon = 0;          // their values
  std::string patents;              // PATCOUNT
  std::string fractional;           // FWORDCOUNT: the fractional patent count
  std::string whole;                // WORDCOUNT: the whole-number count
};

struct Link {
  std::size_t from = 0, to = 0;  // indexes into the towns, from < to
  std::string weight;            // number text, above 0
};

struct TownNetwork {
  std::vector<Town> towns;
  std::vector<Link> links;
  // Whether PATCOUNT and WORDCOUNT are whole-number fields (no decimals).
  bool whole_patents = true;
  bool whole_counts = true;
};

struct NetworkRead {
  std::optional<TownNetwork> network;
  std::string problem;  // when there is no network: what is wrong and what to do
};

// The network of the run in `dir`. Failures of the tables beyond what the
// problem tells go to the error report.
NetworkRead read_town_network(const std::filesystem::path& dir, const Encoding& encoding,
                              ErrorReport& errors);

}  // namespace kestrin::exports
