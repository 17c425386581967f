// A small program for the terminal test: shows one screen on the terminal
// console and writes what came of it to a file.
//   form_probe form OUT   parameter form and wait message; "VPERC=n VSIZE=n"
//   form_probe box OUT    a message box over a screen of dots; the choice taken
//   form_probe echo OUT   30 echoed lines and one too long; "echoed"
// Then it waits for one key, gives the terminal back and prints "restored".
#include <cstdio>
#include <fstream>
#include <string>

#include "run/dialogue.h"
#include "run/terminal_console.h"
#include "tables/numeric.h"

namespace {

void write_result(const char* path, const std::string& text) {
  std::ofstream(path) << text << "\n";
}

}  // namespace

int main(int argc, char** argv) {
  using namespace kestrin;
  if (argc != 3) return 2;
  const std::string mode = argv[1];
  std::unique_ptr<TerminalConsole> con = TerminalConsole::open();
  if (!con) return 3;
  if (mode == "form") {
    Numeric vperc = whole(25), vsize = whole(1);
    start_screen(*con);
    parameter_form(*con, vperc, vsize);
    wait_message(*con);
    write_result(argv[2], "VPERC=" + alltrim(str(vperc)) + " VSIZE=" + alltrim(str(vsize)));
  } else if (mode == "box") {
    for (int r = 0; r < con->rows(); ++r) con->write_at(r, 0, std::string(static_cast<std::size_t>(con->cols()), '.'));
    RuntimeError e;
    e.subsystem = "DBFNTX";
    e.code = 1001;
    e.description = "Open error";
    e.filename = "ti.dbf";
    e.os_code = 2;
    e.can_retry = true;
    e.can_default = true;
    write_result(argv[2], choice_name(con->choose(e)));
  } else if (mode == "echo") {
    con->clear();
    for (int i = 1; i <= 30; ++i) con->echo_line("line " + alltrim(str(whole(i))));
    con->echo_line(std::string(90, 'x'));
    write_result(argv[2], "echoed");
  } else {
    return 2;
  }
  con->read_key();
  con->restore();
  std::printf("restored\n");
  return 0;
}
