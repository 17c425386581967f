#include "run/driver.h"

#include <malloc.h>

#include <cerrno>
#include <filesystem>
#include <memory>
#include <new>
#include <optional>

#include "base/folder_lock.h"
#include "run/dialogue.h"
#include "run/stages.h"

namespace kestrin {

namespace {

// Bytes kept back from the start, so that the report of a failed
// allocation finds memory to be made with.
constexpr std::size_t kReserve = 1 << 20;

// The code of a file held by another process.
constexpr int kSharingViolation = 32;

// Takes run.folder for the run: a folder that another process holds raises
// "Error KESTRIN/3  Folder in use by another run" (DOS Error 32),
// Quit/Retry; "Retry" tries again. A folder that cannot be locked at all (a
// file system without locks) is run without the lock.
void claim_folder(Run& run) {
  run.errors.attempt([&run]() -> std::optional<RuntimeError> {
    int os = run.folder.take(run.dir);
    if (os != EWOULDBLOCK) return std::nullopt;  // held, or no locks to be had
    return RuntimeError{.subsystem = "KESTRIN", .code = 3, .description = "Folder in use by another run",
                        .os_code = kSharingViolation, .can_retry = true};
  });
}

bool link_matrix_exists(const Run& run) {
  std::error_code ec;
  return std::filesystem::exists(run.file("coocc.dbf"), ec);
}

// What malloc_trim leaves at the top of the heap between the stages.
constexpr std::size_t kKeptAtTop = std::size_t{1} << 30;

// Where the driver stands: its line, in the call stack, and the file that
// the stage at hand makes, for the report of a failed allocation.
struct Progress {
  CallStack& stack;
  const char* making = "";
  void operator()(int line, const char* file = "") {
    stack.set_line(line);
    making = file;
    // The pages of what the stage before freed go back to the system:
    // freed blocks amid the heap otherwise stay in the process's memory,
    // tens of megabytes on a large run. The heap itself keeps its size.
    ::malloc_trim(kKeptAtTop);
  }
};

void stages(Run& run, Progress& at) {
  // One run at a time in the folder, from before anything is written.
  at(__LINE__); claim_folder(run);

  // Start and the parameter form.
  at(__LINE__); start_screen(run.console);
  run.vperc = whole(25);
  run.vsize = whole(1);
  at(__LINE__); parameter_form(run.console, run.vperc, run.vsize);
  at(__LINE__); wait_message(run.console);

  at(__LINE__, "geo2.txt"); normalise_geocoder(run);

  // The link matrix: asked for only when there is none.
  if (!link_matrix_exists(run)) {
    run.vcoocc.assign(1, 'N');
    at(__LINE__); links_question(run.console, run.vcoocc);
    if (run.vcoocc == "Y" || run.vcoocc == "y") {
      run.areas.close_all();
      at(__LINE__, "coocc.dbf"); generate_links(run);
    }
  }
  if (link_matrix_exists(run)) {
    run.out.set_echo(false);
    at(__LINE__, "coocc.txt"); export_links(run);
  }

  // The location table, its counts, ranks and layers.
  run.areas.select(1);
  at(__LINE__, "geo.dbf"); build_locations_first_half(run);
  at(__LINE__); about_text(run.console, run.out);
  at(__LINE__, "geo.dbf"); build_locations_second_half(run);
  at(__LINE__, "geo.dbf"); counts_and_ranks(run);
  at(__LINE__, "patents.txt"); percentile_layers(run);
  run.areas.close_all();

  at(__LINE__, "geo.dbf"); ztest_pass(run, Pass::Fractional);
  at(__LINE__, "ztest.txt"); ztest_layer(run, Pass::Fractional);
  run.areas.close_all();
  at(__LINE__, "geo.dbf"); ztest_pass(run, Pass::Whole);
  at(__LINE__, "iztest.txt"); ztest_layer(run, Pass::Whole);
  run.areas.close_all();

  // The top-cited marks do not outlive the run.
  run.areas.select(1);
  at(__LINE__, "ti.dbf"); run.areas.use("ti");
  at(__LINE__, "ti.dbf"); run.areas.eval([&run] { run.areas.recall(); });

  if (!link_matrix_exists(run)) {  // first end; the close writes the marks' removal
    run.areas.close_all();
    return;
  }

  // Second end: the network layer, the reset, the appends.
  at(__LINE__, "network.txt"); network_layer(run);
  run.areas.close_all();
  run.out.set_spooling(false);
  run.out.close_spool();
  at(__LINE__, "patents.txt"); append_network(run);
}

}  // namespace

void kestrin(Run& run) {
  CallStack& stack = run.errors.stack();
  Routine routine(stack, "KESTRIN", __LINE__);
  // Room for the report of a failed allocation, given back before it is made.
  auto reserve = std::make_unique_for_overwrite<char[]>(kReserve);
  Progress at{stack};
  try {
    stages(run, at);
  } catch (const std::bad_alloc&) {
    // The stage's own memory is gone with it; the tables stay open, to be
    // closed as the run ends.
    reserve.reset();
    run.errors.raise(RuntimeError{.subsystem = "KESTRIN", .code = 4, .description = "Not enough memory",
                                  .filename = at.making});  // Quit only: does not return
  }
}

}  // namespace kestrin
