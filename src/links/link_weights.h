// The link matrix coocc.dbf from the occurrences.
//
// The weight of two different locations i and j is the sum over all patents
// of count_i * count_j. It is computed from each patent's non-zero cells
// only: every pair of them adds its product into an n x n accumulator, so
// the cost is the sum of the squares of the patents' location counts, not
// n * n walks over the patents.
//
// build_link_matrix writes matrix.dbf's structure to temp.dbf (FIELD_LEN 6
// in every record), removes coocc.dbf and creates the new link matrix from
// temp.dbf under the name cooccnew: n records appended whole, one write
// each, every off-diagonal cell written (a weight too wide for its field is
// stored through the table layer, which reports the data-width error), the
// diagonal blank. Only when all is written and closed is cooccnew.dbf
// renamed to coocc.dbf; a rename that fails is reported as
// "Error DBFNTX/1004  Create error: coocc.dbf" (OS code), Quit/Retry/Default.
// Ends with all tables closed, area 1 current.
#pragma once

#include <cstdint>
#include <vector>

#include "links/occurrence.h"
#include "run/context.h"

namespace kestrin {

class LinkWeights {
 public:
  explicit LinkWeights(const Occurrences& occ);
  int locations() const { return n_; }
  // The weight of locations i and j (0-based); 0 on the diagonal.
  std::int64_t at(int i, int j) const;

 private:
  int n_ = 0;
  std::vector<std::int64_t> weights_;  // [i * n + j], both halves
};

void build_link_matrix(Run& run, const Occurrences& occ);

}  // namespace kestrin
