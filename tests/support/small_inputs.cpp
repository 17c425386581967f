/*
 * Writes a small, cross-checked set of input files whose rows cover ordinary matches as well as
 * duplicates, unmatched names and odd spellings. The counts in words.dbf follow from the rows of
 * temp2.dbf, so a change to one table usually needs a change to the other.
 */
#include "support/small_inputs.h"

#include <string>
#include <vector>

#include "support/dbf_fixture.h"
#include "support/test_support.h"

namespace kestrin::test {

namespace fs = std::filesystem;

void write_inputs(const fs::path& dir) {
  // The Hillview line alone ends in CR LF, and write_file keeps that because it writes in binary
  // mode.
  write_file(dir / "geo.txt",
             "latitude,longitude,name\n"
             "48.8566140,2.3522219,\"Paris, FR\"\n"
             "52.3702157,4.8951679,\"Amsterdam, NL\"\n"
             "0,0,\"Nowhere, XX\"\n"
             "41.25,-73.5,\"Hillview NY, US\"\r\n"
             "31.7683190,35.2137100,\"Jerusalem, Israel\"\n"
             "40.5,-74.25,\"Lakeside, US\"\n"
             "-33.8688197,151.2092955,\"Sydney, AU\"\n");
  // P1 occurs twice with different TC values, and P2 and P3 tie at 7.
  write_dbf(dir / "ti.dbf", {{"PATNR", 'C', 10}, {"NR", 'C', 8}, {"TC", 'N', 6}},
            {{{"P1", "n1", "9"}},
             {{"P2", "n2", "7"}},
             {{"P3", "n3", "7"}},
             {{"P4", "n4", "3"}},
             {{"P5", "n5", "1"}},
             {{"P6", "n6", "0"}},
             {{"P1", "n7", "4"}}});
  // P6 repeats its Lakeside row, P9 has no row in ti.dbf, and the last STATE starts with a blank.
  write_temp2(dir, {{"P1", "Paris", "", "FR", "n1"},
                    {"P1", "Amsterdam, NL", "", "NL", "n1"},
                    {"P2", "Paris, FR", "", "FR", "n2"},
                    {"P3", "Amsterdam", "", "NL", "n3"},
                    {"P3", "Hillview", "NY", "US", "n3"},
                    {"P3", "Lakeside, US", "", "US", "n3"},
                    {"P4", "Jerusalem, IL", "", "IL", "n4"},
                    {"P4", "Paris", "", "FR", "n4"},
                    {"P5", "Lakeside", "", "US", "n5"},
                    {"P6", "Hillview NY, US", "NY", "US", "n6"},
                    {"P6", "Lakeside", "", "US", "n6"},
                    {"P6", "Lakeside", "", "US", "n6"},
                    {"P9", "Paris", "", "FR", ""},
                    {"P2", "Paris", " X", "FR", "n2"}});
  // Paris, FR has five rows in four patents, hence 5 and 4. FWORDCOUNT adds each patent's share of
  // rows: P1 1/2, P2 2/2, P4 1/2 and P9 1/1 make 3.00000. Paris, FRANCE matches no link row.
  write_words(dir, {{"Paris, FR", "3.00000", "4", "5"},
                    {"Amsterdam, NL", "0.83333", "2", "2"},
                    {"Hillview NY, US", "0.66667", "2", "2"},
                    {"Jerusalem, IL", "0.50000", "1", "1"},
                    {"Lakeside, US", "2.00000", "3", "4"},
                    {"Paris, FRANCE", "0.50000", "1", "1"}});
}

void write_link_matrix(const fs::path& dir) {
  std::vector<Col> cols;
  for (int j = 1; j <= 6; ++j) cols.push_back({"V" + std::to_string(j), 'N', 6});
  // The cells are symmetric, and the diagonal 5, 2, 2, 1, 4, 1 equals WORDCOUNT in the row order
  // of words.dbf. The last row has no links to others.
  write_dbf(dir / "coocc.dbf", cols,
            {{{"5", "2", "0", "1", "0", "0"}},
             {{"2", "2", "1", "0", "1", "0"}},
             {{"0", "1", "2", "0", "4", "0"}},
             {{"1", "0", "0", "1", "0", "0"}},
             {{"0", "1", "4", "0", "4", "0"}},
             {{"0", "0", "0", "0", "0", "1"}}});
}

}  // namespace kestrin::test
