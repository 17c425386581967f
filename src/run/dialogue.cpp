/*
 * Draws the run's screens and lets the user fill in the parameters. The two forms go the same way:
 * prompts written, fields added, Form::edit() run until the user leaves, then the cursor moved to
 * the second-to-last row. The answers come back through the reference arguments, whose values on
 * entry are the defaults shown.
 */
#include "run/dialogue.h"

#include "run/form.h"

namespace kestrin {

namespace {

void cursor_below_form(Console& console) { console.move_cursor(console.rows() - 2, 0); }

}  // namespace

void start_screen(Console& console) { console.clear(); }

void parameter_form(Console& console, Numeric& vperc, Numeric& vsize) {
  Form form(console);
  console.write_at(5, 2, " Percentile level (for citations)? ");
  form.add_numeric(5, 38, vperc);
  console.write_at(6, 2, " Minimum size of the sample/city?  ");
  form.add_numeric(6, 38, vsize);
  console.write_at(10, 2, " *) expected samples smaller than 5 are not tested  ");
  console.write_at(11, 2, " for significance (using the Z-test; in ztest.txt). ");
  console.write_at(12, 2, " Patents.txt is coloured in terms of percentiles in ");
  console.write_at(13, 2, " accordance to the numbers of patents. ");
  console.write_at(15, 2, " If coocc.dbf is already present (from tandrel.exe), the ");
  console.write_at(16, 2, " network among inventors *or* applicants is saved in ");
  console.write_at(17, 2, " network.txt and added to the file patents.txt and test.txt. ");
  form.edit();
  form.clear();
  cursor_below_form(console);
}

void wait_message(Console& console) { console.write_at(17, 2, " Please wait! "); }

void links_question(Console& console, std::string& vcoocc) {
  Form form(console);
  // The clear has to come before add_text(), which draws its field at once and would otherwise be
  // wiped.
  console.clear();
  console.write_at(10, 1, "Do you wish to run the program for generating the links? (Y/N) ");
  form.add_text(10, 65, vcoocc);
  console.write_at(11, 1,
                   "(This may take a long time! Say 'N' unless you wish to draw the aggregated network.)");
  // One typed character fills the one-column field and so ends the form without Enter; Esc keeps
  // the answer passed in.
  form.edit();
  form.clear();
  cursor_below_form(console);
}

// No key is awaited between the last line and the second clear, so the text does not hold up the
// run.
void about_text(Console& console, Output& out) {
  console.clear();
  out.line("This program reads an output file of https://www.gpsvisualizer.com/geocoder/, ");
  out.line("both in the Yahoo format, and produces a file cities.kml which ");
  out.line("can be overlayed on Google Maps. The file cities.paj specifies an overlay ");
  out.line("in Pajek. Inp_gps.txt can be read into the GPS Visualizer ");
  out.line("at https://www.gpsvisualizer.com/map_input. ");
  out.empty_line();
  out.line("The input file should be named \"geo.txt\". ");
  out.empty_line();
  out.line("The program presumes that the files words.dbf and inv.dbf were generated ");
  out.line("in the same folder running morvel1.exe previously. If coocc.dbf is present, ");
  out.line("this file is used for including the network data.");
  out.empty_line();
  console.clear();
}

}  // namespace kestrin
