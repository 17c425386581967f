// The stages of a run, in the order the driver calls them. Each is a plain
// function over the run context and leaves the tables, output and console in
// the state the next stage expects (stated at each stage's own header).
#pragma once

#include "run/context.h"

namespace kestrin {

// Which count a z-test pass and its layer use.
enum class Pass {
  Fractional,  // WORDCOUNT -> TC, OBSERVED, EXPECTED, ZSCORE; ztest.txt
  Whole,       // IWORDC    -> ITC, IOBS, IEXP, IZSCORE;    iztest.txt
};

// text/geocoder.h: geo.txt -> geo2.txt with CR LF line ends.
void normalise_geocoder(Run& run);
// links/coocc.h: matrix.dbf and coocc.dbf from ti.dbf, temp2.dbf, words.dbf.
void generate_links(Run& run);
// links/export.h: zero the diagonal of coocc.dbf, write coocc.txt.
void export_links(Run& run);
// stats/locations.h: temp.dbf, geo2.dbf and the empty geo.dbf; then the load.
void build_locations_first_half(Run& run);
void build_locations_second_half(Run& run);
// stats/ranks.h: counts from words.dbf and percentile ranks.
void counts_and_ranks(Run& run);
// layers/percentile.h: patents.txt and ipatents.txt.
void percentile_layers(Run& run);
// stats/ztest.h: top-cited marks, sums, observed/expected counts, z-scores.
void ztest_pass(Run& run, Pass pass);
// layers/ztest_layer.h: ztest.txt or iztest.txt.
void ztest_layer(Run& run, Pass pass);
// layers/network.h: network.txt; then its append to the four layer files.
void network_layer(Run& run);
void append_network(Run& run);

}  // namespace kestrin
