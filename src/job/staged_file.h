#pragma once
// Extracted files are written without a name in their own folder and take
// their real name in one link, once they are complete and checked: a run
// that fails, is cancelled or is killed never leaves a truncated file under
// a real name, nor anything under another, and an existing file is replaced
// only by its complete successor. Where the file system holds no unnamed
// files, the file is written under a hidden temporary name instead,
// ".{name}.{random}.quobra-{pid}.tmp" (the name shortened to fit), which only
// this process removes; a kill leaves such a file behind, and a later run
// names it (LeftoverCheck) but never deletes it. While its descriptor is
// open a named temporary carries a lock on the whole file, which shows that
// it is still being written to any process that sees the file, even one to
// which the writer's process id means nothing (another host sharing the
// folder, or another process-id namespace).

#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "util/byte_stream.h"
#include "util/exclusive_rename.h"
#include "util/file_io.h"

namespace quobra {

// What a publish does about a file that stands at the target by then.
enum class Placement {
  KeepExisting,     // fail with "File exists": a file that appeared meanwhile is never replaced
  ReplaceExisting,  // the old file goes in the same rename that brings the new one
};

// A new file beside `target`, gone when dropped before publish()
// succeeded. It holds its descriptor until published or dropped (an unnamed
// file exists only through it). Move-only; used by one thread at a time,
// which may change between writing and publishing when the hand-over is
// synchronised.
class StagedFile {
 public:
  // Creates the file in the target's folder, unnamed where the file system
  // allows it and otherwise under a temporary name (exclusive, no link
  // followed); permission bits 0666 before the umask.
  static IoResult<StagedFile> create(std::string target);

  StagedFile() = default;
  ~StagedFile();
  StagedFile(StagedFile&& other) noexcept;
  StagedFile& operator=(StagedFile&& other) noexcept;
  StagedFile(const StagedFile&) = delete;
  StagedFile& operator=(const StagedFile&) = delete;

  int fd() const { return file_.get(); }
  const std::string& target() const { return target_; }
  // The temporary name, empty for an unnamed file.
  const std::string& temporary_path() const { return temporary_; }

  // Gives the file its modification time (none when negative; 0
  // nanoseconds, the access time kept) and the permission bits
  // (mode & 0777) | 0400, so that the owner can always read it; failures to
  // set them are ignored. A named temporary's descriptor is closed (its lock
  // goes with it); an unnamed file keeps it, since it is all the file has.
  void seal(std::int64_t mtime, std::uint32_t mode);
  // Gives the file the target's name and closes it. On failure the file
  // stays, to go when this is dropped; the target is as it was.
  IoResult<void> publish(Placement placement);
  // As publish(), under `target` (in the same folder) in place of the name
  // given at creation, which it takes from now on: for a file whose name was
  // taken meanwhile and which is to stand beside it under another.
  IoResult<void> publish_as(std::string target, Placement placement);
  // Closes the file and removes it now.
  void discard();

 private:
  IoResult<void> publish_unnamed(Placement placement);

  std::string target_;
  std::string temporary_;  // the named fallback's; empty once published or discarded
  FileHandle file_;
  bool unnamed_ = false;  // until published or discarded
};

// Whether a file name is an extraction temporary (of any process).
bool is_staged_file_name(std::string_view file_name);

// The warning that names a leftover of a killed extraction, with its path.
inline constexpr std::string_view kLeftoverWarning =
    "'{}' is left over from an interrupted extraction: it is incomplete and can be deleted.";

// The folders one extraction run writes into, each looked at once, before
// the run puts a file of its own there, for what killed runs left. Only a
// folder whose file system holds no unnamed files can have such leftovers;
// one is a temporary name of ours whose owner is gone (no process here has
// its id, nobody holds the lock its writer keeps while writing). It is named
// so the user can delete it, never deleted: a file of that form may as well
// be the user's own, or one an archive planted. One thread.
class LeftoverCheck {
 public:
  // The paths of the leftovers in `folder`, sorted, when the folder is met
  // for the first time in this run and cannot hold unnamed files; nothing
  // otherwise, and nothing on later calls for the same folder.
  std::vector<std::string> first_visit(const std::string& folder);

 private:
  std::set<std::string> visited_;
};

// The rename seam of util/exclusive_rename.h, under the name the extraction
// tests use.
using StagedRenameFunction = RenameFunction;
inline void set_staged_rename_for_tests(StagedRenameFunction rename_function) {
  set_rename_function_for_tests(rename_function);
}

}  // namespace quobra
