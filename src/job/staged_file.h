#pragma once
// Extracted files are written under a hidden temporary name in their own
// folder and take their real name in one rename, once they are complete and
// checked: a run that fails, is cancelled or is killed never leaves a
// truncated file under a real name, and an existing file is replaced only by
// its complete successor. Temporary names are
// ".{name}.{random}.quobra-{pid}.tmp" (the name shortened to fit), so a later
// run recognises a leftover of a killed run and names it.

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

  // Closes the descriptor; the temporary stays until published or dropped.
  void close() { file_.reset(); }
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
// One thread.
class LeftoverCheck {
 public:
  // The paths of leftovers in `folder` when it is met for the first time in
  // this run, sorted; nothing on later calls for the same folder.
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
