// Opening the files of the run's folder by name, so that whatever stands
// under a name (a symbolic link, a pipe, a device, a directory), the run
// neither writes beside its folder nor waits on another process.
//
// - A file the run writes anew (a table or index it creates, a spool, the
//   geocoder copy, the new file of a replacement) is created when missing
//   and opened only when it is a regular file: never through a symbolic
//   link (ELOOP), never a pipe or device (EINVAL), never a directory
//   (EISDIR). Opening never waits for a reader. A regular file that has
//   other names too (hard links, in the folder or outside it) is not
//   written through them: its name is removed and a new file is created
//   under it, so the other names keep their bytes.
// - The geocoder file, an input the user set up, is read through a link;
//   anything but a regular file there reads as no file (EINVAL), without
//   waiting for a writer.
// Both return -1 (or nullptr) with errno set on failure.
#pragma once

#include <cstdio>
#include <filesystem>

namespace kestrin {

// `access`: O_RDWR or O_WRONLY, optionally with O_TRUNC (applied only once
// the file is known to be a regular file). Returns the descriptor.
int create_run_file(const std::filesystem::path& path, int access);

// create_run_file(path, O_WRONLY | O_TRUNC) as a buffered stream ("wb").
std::FILE* create_run_stream(const std::filesystem::path& path);

// A regular file (or a link to one) opened for reading ("rb").
std::FILE* open_input_stream(const std::filesystem::path& path);

}  // namespace kestrin
