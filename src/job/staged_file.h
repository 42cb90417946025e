#pragma once
// Extracted files are written under a hidden temporary name in their own
// folder and take their real name in one rename, once they are complete and
// checked: a run that fails, is cancelled or is killed never leaves a
// truncated file under a real name, and an existing file is replaced only by
// its complete successor. Temporary names are
// ".{name}.{random}.quobra-{pid}.tmp" (the name shortened to fit), so a later
// run recognises a leftover of a killed run. While its descriptor is open a
// temporary carries a lock on the whole file, which shows that it is still
// being written to any process that sees the file, even one to which the
// writer's process id means nothing (another host sharing the folder, or
// another process-id namespace).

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

// A new file beside `target`, removed (closed first) when dropped before
// publish() succeeded. Move-only; used by one thread at a time, which may
// change between writing and publishing when the hand-over is synchronised.
class StagedFile {
 public:
  // Creates the temporary in the target's folder: exclusive, no link
  // followed, permission bits 0666 before the umask.
  static IoResult<StagedFile> create(std::string target);

  StagedFile() = default;
  ~StagedFile();
  StagedFile(StagedFile&& other) noexcept;
  StagedFile& operator=(StagedFile&& other) noexcept;
  StagedFile(const StagedFile&) = delete;
  StagedFile& operator=(const StagedFile&) = delete;

  int fd() const { return file_.get(); }
  const std::string& target() const { return target_; }
  const std::string& temporary_path() const { return temporary_; }

  // Gives the file its modification time (none when negative; 0
  // nanoseconds, the access time kept) and the permission bits
  // (mode & 0777) | 0400, so that the owner can always read it, and closes
  // the descriptor; failures to set them are ignored. The temporary stays
  // until published or dropped.
  void seal(std::int64_t mtime, std::uint32_t mode);
  // Closes the file and gives it the target's name. On failure the temporary
  // stays, to go when this is dropped; the target is as it was.
  IoResult<void> publish(Placement placement);
  // Closes and removes the temporary now.
  void discard();

 private:
  std::string target_;
  std::string temporary_;  // empty once published or discarded
  FileHandle file_;
};

// Whether a file name is an extraction temporary (of any process).
bool is_staged_file_name(std::string_view file_name);

// The warning that names a leftover of a killed extraction, with its path.
inline constexpr std::string_view kLeftoverWarning =
    "'{}' is left over from an interrupted extraction: it is incomplete and can be deleted.";

// The folders one extraction run writes into, each looked at once, before
// the run puts a temporary of its own there, for leftovers of killed runs.
// A leftover is an incomplete copy of an archive's entry, nobody's own file,
// so it is removed once nothing can still want it: no process here has its
// owner's id, nobody holds the lock its writer keeps while writing, and it
// belongs to this user. One thread.
class LeftoverCheck {
 public:
  // Removes the leftovers in `folder` that nothing wants any more when the
  // folder is met for the first time in this run, and returns the paths of
  // those that look abandoned but could not be removed (another user's, or
  // on a file system that cannot tell whether anyone writes them), sorted;
  // nothing on later calls for the same folder.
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
