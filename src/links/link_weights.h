// The link matrix coocc.dbf from the occurrences.
//
// The weight of two different locations i and j is the sum over all patents
// of count_i * count_j. The weights are made a row at a time from each
// location's patents and each patent's non-zero cells, into one row of n
// sums: the cost is the sum of the squares of the patents' location counts,
// and the memory one row, not n * n.
//
// build_link_matrix writes matrix.dbf's structure to temp.dbf (FIELD_LEN 6
// in every record), removes coocc.dbf and creates the new link matrix from
// temp.dbf under the name cooccnew: n records appended whole, in batches of
// about a megabyte (the rows of a batch laid out side by side on the
// cores, appended in row order), every off-diagonal cell written (a weight too wide for
// its field is stored through the table layer, which reports the data-width
// error), the diagonal blank. Only when all is written and closed is cooccnew.dbf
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
  // occ must outlive the weights.
  explicit LinkWeights(const Occurrences& occ);
  LinkWeights(const LinkWeights&) = delete;
  LinkWeights& operator=(const LinkWeights&) = delete;
  int locations() const { return occ_.locations; }

  // One row's sums: a thread that makes rows side by side with others
  // holds one of its own; the weights themselves are only read.
  class Row {
   public:
    explicit Row(const LinkWeights& w);
    // Makes row i (0-based) the current one; returns its columns whose
    // weight is not 0, ascending (never i itself).
    const std::vector<int>& of(int i);
    // The weight of the current row and location j; 0 on the diagonal.
    std::int64_t at(int j) const { return sums_[static_cast<std::size_t>(j)]; }

   private:
    const LinkWeights& w_;
    std::vector<std::int64_t> sums_;  // the current row
    std::vector<int> columns_;        // its columns that are not 0
  };

  // The same through a row held here.
  const std::vector<int>& row(int i) { return current_.of(i); }
  std::int64_t at(int j) const { return current_.at(j); }

 private:
  const Occurrences& occ_;
  std::vector<std::vector<std::uint32_t>> patents_of_;  // by location: its patents, ascending
  Row current_;
};

void build_link_matrix(Run& run, const Occurrences& occ);

}  // namespace kestrin
