// What every program of kestrin does first, before it touches any file.
//
// open_standard_streams: each of the descriptors 0, 1 and 2 that is closed
// (a program started as `kestrin >&- 2>&-`, as some schedulers and daemons
// start programs) is opened on /dev/null, read-write, or on the root folder
// when there is no /dev/null. Otherwise the first files the program opens
// would take those numbers, and the echoed lines, the error box or the
// report would be written into a table.
//
// ignore_file_size_signal: SIGXFSZ is ignored, so that a write past a file
// size limit (ulimit -f) fails with EFBIG and ends in the write error
// report ("(DOS Error 27)") instead of ending the process with no word.
#pragma once

namespace kestrin {

void open_standard_streams();
void ignore_file_size_signal();

}  // namespace kestrin
