#include "run/driver.h"

#include <filesystem>

#include "run/dialogue.h"
#include "run/folder_lock.h"
#include "run/stages.h"

namespace kestrin {

namespace {

bool link_matrix_exists(const Run& run) {
  std::error_code ec;
  return std::filesystem::exists(run.file("coocc.dbf"), ec);
}

}  // namespace

void kestrin(Run& run) {
  CallStack& stack = run.errors.stack();
  Routine routine(stack, "KESTRIN", __LINE__);
  auto at = [&stack](int line) { stack.set_line(line); };

  // One run at a time in the folder, from before anything is written.
  at(__LINE__); claim_folder(run);

  // Start and the parameter form.
  at(__LINE__); start_screen(run.console);
  run.vperc = whole(25);
  run.vsize = whole(1);
  at(__LINE__); parameter_form(run.console, run.vperc, run.vsize);
  at(__LINE__); wait_message(run.console);

  at(__LINE__); normalise_geocoder(run);

  // The link matrix: asked for only when there is none.
  if (!link_matrix_exists(run)) {
    run.vcoocc.assign(1, 'N');
    at(__LINE__); links_question(run.console, run.vcoocc);
    if (run.vcoocc == "Y" || run.vcoocc == "y") {
      run.areas.close_all();
      at(__LINE__); generate_links(run);
    }
  }
  if (link_matrix_exists(run)) {
    run.out.set_echo(false);
    at(__LINE__); export_links(run);
  }

  // The location table, its counts, ranks and layers.
  run.areas.select(1);
  at(__LINE__); build_locations_first_half(run);
  at(__LINE__); about_text(run.console, run.out);
  at(__LINE__); build_locations_second_half(run);
  at(__LINE__); counts_and_ranks(run);
  at(__LINE__); percentile_layers(run);
  run.areas.close_all();

  at(__LINE__); ztest_pass(run, Pass::Fractional);
  at(__LINE__); ztest_layer(run, Pass::Fractional);
  run.areas.close_all();
  at(__LINE__); ztest_pass(run, Pass::Whole);
  at(__LINE__); ztest_layer(run, Pass::Whole);
  run.areas.close_all();

  // The top-cited marks do not outlive the run.
  run.areas.select(1);
  at(__LINE__); run.areas.use("ti");
  at(__LINE__); run.areas.eval([&run] { run.areas.recall(); });

  if (!link_matrix_exists(run)) {  // first end; the close writes the marks' removal
    run.areas.close_all();
    return;
  }

  // Second end: the network layer, the reset, the appends.
  at(__LINE__); network_layer(run);
  run.areas.close_all();
  run.out.set_spooling(false);
  run.out.close_spool();
  at(__LINE__); append_network(run);
}

}  // namespace kestrin
