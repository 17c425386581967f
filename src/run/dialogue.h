// The screens of a run, each drawn at fixed rows and columns:
//   start_screen    the screen cleared, the cursor at (0, 0);
//   parameter_form  the two prompts (rows 5 and 6, column 2), their numeric
//                   fields (column 38) and the notes (rows 10 to 17); the
//                   form is edited from the first field, then the cursor is
//                   put at column 0 of the second-to-last row; the form stays
//                   on the screen;
//   wait_message    " Please wait! " at row 17, column 2, over the start of
//                   the last note;
//   links_question  the screen cleared, the question at row 10, column 1 with
//                   its one-column text field at column 65 and the warning at
//                   row 11; edited, then the cursor as after the form;
//   about_text      the screen cleared, the about-text echoed as output lines
//                   (so it shows only while console echo is on), the screen
//                   cleared again.
#pragma once

#include <string>

#include "base/numeric.h"
#include "run/console.h"
#include "text/output.h"

namespace kestrin {

void start_screen(Console& console);
void parameter_form(Console& console, Numeric& vperc, Numeric& vsize);
void wait_message(Console& console);
void links_question(Console& console, std::string& vcoocc);
void about_text(Console& console, Output& out);

}  // namespace kestrin
