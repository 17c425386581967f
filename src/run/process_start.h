// What kestrin and kestrin-map do first, before they touch any file.
//
// open_standard_streams: each of the descriptors 0, 1 and 2 that is closed
// (a program started as `kestrin >&- 2>&-`, as some schedulers and daemons
// start programs) is opened on /dev/null, read-write, or on the root folder
// when there is no /dev/null. Otherwise the first files the program opens
// would take those numbers, and the echoed lines, the error box or the
// report would be written into a table.
#pragma once

namespace kestrin {

void open_standard_streams();

}  // namespace kestrin
