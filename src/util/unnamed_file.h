#pragma once
// Files that have no name until they are whole: made in their folder with
// O_TMPFILE and given their name by one link once complete and checked. A
// run that fails, is cancelled or is killed therefore leaves nothing behind,
// and the link fails with "File exists" when anything took the name
// meanwhile, so nothing is replaced behind the caller's checks. Some file
// systems refuse unnamed files; a caller then falls back to a named
// temporary of its own (unnamed_files_unsupported() tells the two refusals
// apart). Stateless apart from the test seams; any thread.

#include <string>

#include "util/file_io.h"
#include "util/io_error.h"

namespace quobra {

// A new file without a name in `folder` (the current folder for ""), open
// for writing, permission bits 0666 before the umask.
IoResult<FileHandle> create_unnamed_file(const std::string& folder);

// Whether a failure of create_unnamed_file() means that the folder's file
// system holds no unnamed files, rather than that it refused this one.
bool unnamed_files_unsupported(const IoError& error);

// Whether `folder` can hold unnamed files: one is made and dropped again.
bool folder_takes_unnamed_files(const std::string& folder);

// Gives the unnamed file open at `fd` the name `path` while nothing exists
// there ("File exists", EEXIST, otherwise; a dangling link counts as
// something). The descriptor stays open and the caller's.
IoResult<void> link_unnamed_file(int fd, const std::string& path);

// Test seams: make every folder refuse unnamed files as some file systems
// do, and replace the call that links a file (the descriptor and the path;
// -1 with errno set for a failure). Passing false and nullptr restores the
// system's behaviour.
void set_unnamed_files_refused_for_tests(bool refused);
using UnnamedLinkFunction = int (*)(int fd, const char* path);
void set_unnamed_link_for_tests(UnnamedLinkFunction link_function);

}  // namespace quobra
