#pragma once
// Output files that have no name until they are whole: made in their folder
// with O_TMPFILE, and given their name by one link through /proc once
// complete. A run that fails, is cancelled or is killed leaves nothing, and
// the link fails with "File exists" when anything took the name meanwhile.
// Some file systems hold no such files; callers then fall back to a named
// temporary that only they remove (nameless_files_refused() tells that
// refusal apart). Stateless apart from the test seam; any thread.

#include <sys/types.h>

#include <string>

#include "util/file_io.h"
#include "util/io_error.h"

namespace quobra {

// A new file without a name in `folder` (the current folder for ""), open
// for reading and writing, with `mode` (less the umask).
IoResult<FileHandle> create_nameless_file(const std::string& folder, mode_t mode = 0666);

// Whether a failure of create_nameless_file() means that the folder's file
// system holds no nameless files, rather than that it refused this one.
bool nameless_files_refused(const IoError& error);

// Whether `folder` can hold nameless files: one is made and dropped again.
bool folder_takes_nameless_files(const std::string& folder);

// Gives the nameless file open at `fd` the name `path` while nothing exists
// there ("File exists", EEXIST, otherwise; a dangling link counts as
// something). The descriptor stays the caller's.
IoResult<void> name_nameless_file(int fd, const std::string& path);

// A file only this process uses, in `stem_path`'s folder: nameless where
// the file system allows it, else a tagged temporary of that stem made by
// create_owned_temporary(), which never touches what stands at a taken name.
// A named one is the caller's to remove.
struct ScratchFile {
  FileHandle file;
  std::string path;  // where it is named; empty for a nameless one
  bool named() const { return !path.empty(); }
};
IoResult<ScratchFile> create_scratch_file(const std::string& stem_path);

// A second descriptor of the nameless file open at `fd`, for reading from
// its start with an offset of its own (through its entry in /proc).
IoResult<FileHandle> open_nameless_for_reading(int fd);

// Test seams: make every folder refuse nameless files, as some file systems
// do, and replace the call that links a file to a name (the descriptor and
// the path; -1 with errno set for a failure). false and nullptr restore the
// system's behaviour.
void set_nameless_files_refused_for_tests(bool refused);
using NamelessLinkFunction = int (*)(int fd, const char* path);
void set_nameless_link_for_tests(NamelessLinkFunction link_function);

}  // namespace quobra
