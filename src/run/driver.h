// KESTRIN, the run driver: the one place that decides what runs. It sets the
// parameters' defaults, has the form filled in, then calls every stage once
// in a fixed order, in the run's folder:
//
//   start screen, parameter form, wait message, geo.txt -> geo2.txt,
//   links question and COOCC (only without coocc.dbf; COOCC only on Y/y),
//   export of coocc.dbf (only with it; console echo off from here),
//   location table, about-text, counts and ranks, percentile layers,
//   z-test pass and layer on the fractional, then on the whole counts,
//   top-cited marks cleared in ti.dbf,
//   then either the first end (no coocc.dbf) or the second: network.txt,
//   the end-of-run reset, and network.txt appended to the four layers.
//
// Before anything is written the run takes the folder's lock
// (base/folder_lock.h): a folder that another process holds raises
// "Error KESTRIN/3  Folder in use by another run" (DOS Error 32),
// Quit/Retry. Failures reach the error report; "Quit" throws QuitRun out
// of kestrin(). Memory that cannot be had (std::bad_alloc) ends the stage at hand and
// is reported as "Error KESTRIN/4  Not enough memory: geo.dbf", with the
// file that stage makes, Quit only.
#pragma once

#include "run/context.h"

namespace kestrin {

void kestrin(Run& run);

}  // namespace kestrin
