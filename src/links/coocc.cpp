/*
 * Runs link generation in its required order: field widths checked first, patents numbered,
 * occurrences counted, weights built from them, and only then success recorded.
 */
#include "links/coocc.h"

#include "links/link_weights.h"
#include "links/number_widths.h"
#include "links/numbering.h"
#include "links/occurrence.h"

namespace kestrin {

void generate_links(Run& run) {
  Routine frame(run.errors.stack(), "COOCC", 1);
  check_number_widths(run);
  std::uint32_t patents = number_patents(run);
  Occurrences occ = build_occurrence_matrix(run, patents);
  build_link_matrix(run, occ);
  run.summary.links_generated = true;
}

}  // namespace kestrin
