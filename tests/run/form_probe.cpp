// A small program for the terminal test: shows one screen on the console
// that kestrin would choose for the terminal (terminal_type.h) and writes
// what came of it to a file.
//   form_probe form OUT      parameter form and wait message; "VPERC=n VSIZE=n"
//   form_probe box OUT       a message box over a screen of dots; the choice taken
//   form_probe echo OUT      30 echoed lines and one too long; "echoed"
//   form_probe many OUT      50,000 echoed lines "line 1"...; "echoed in N ms"
//   form_probe stream OUT    a line "line 1"... echoed every millisecond until a
//                            file "stop" is in the current folder, then "last";
//                            "echoed N" (the count of "line" lines)
//   form_probe question OUT  the links question; "VCOOCC=" and the answer's
//                            bytes in hex; ends without waiting for a key
// Then it waits for one key, gives the terminal back and prints "restored".
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "base/numeric.h"
#include "run/dialogue.h"
#include "run/terminal_type.h"

namespace {

void write_result(const char* path, const std::string& text) { std::ofstream(path) << text << "\n"; }

std::string hex(const std::string& bytes) {
  std::string h;
  char b[4];
  for (unsigned char c : bytes) {
    std::snprintf(b, sizeof b, "%02x", c);
    h += b;
  }
  return h;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace kestrin;
  if (argc != 3) return 2;
  const std::string mode = argv[1];
  std::unique_ptr<Console> con = open_terminal();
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
  } else if (mode == "many") {
    con->clear();
    const auto start = std::chrono::steady_clock::now();
    for (int i = 1; i <= 50000; ++i) con->echo_line("line " + std::to_string(i));
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    write_result(argv[2], "echoed in " + std::to_string(ms.count()) + " ms");
  } else if (mode == "stream") {
    con->clear();
    int n = 0;
    std::error_code ec;
    while (!std::filesystem::exists("stop", ec)) {
      con->echo_line("line " + std::to_string(++n));
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    con->echo_line("last");
    write_result(argv[2], "echoed " + std::to_string(n));
  } else if (mode == "question") {
    std::string vcoocc = "N";
    links_question(*con, vcoocc);
    write_result(argv[2], "VCOOCC=" + hex(vcoocc));
    con->restore();
    return 0;
  } else {
    return 2;
  }
  con->read_key();
  con->restore();
  std::printf("restored\n");
  return 0;
}
