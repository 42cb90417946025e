#pragma once
// Where an extraction run puts what it takes out of an archive, native and
// foreign alike: a safe path below the destination with no symbolic link on
// the way, the overwrite policy and its question, the staged file that takes
// its real name only when it is complete, the folder times set last, and
// every problem with one entry as a counted warning on the run's console.
// One thread (the run's); the console must outlive the placer.

#include <sys/stat.h>

#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "job/command_error.h"
#include "job/extract_console.h"
#include "job/job_options.h"
#include "job/name_selection.h"
#include "job/new_folders.h"
#include "job/staged_file.h"

namespace quobra {

// What an extraction started from the extractor's browser acts on: the
// entries named in `names` (exact stored names), placed without `prefix`
// when their name starts with it.
struct EntrySelection {
  std::string prefix;
  std::set<std::string> names;
};

// The name an entry is placed under: without the selection's prefix when the
// name is longer than it and starts with it (ASCII case ignored) at a
// character boundary; otherwise the name itself.
std::string_view placement_name(std::string_view name, const EntrySelection* selection);

// Deferred folder times, applied last first after all files are written.
struct DeferredFolder {
  std::string path;
  std::int64_t mtime = 0;
};

// A file entry given its place: the caller writes it into `file`, seals it
// and hands it to FilePlacer::publish(). Dropped unpublished, it takes its
// staged copy and then the empty folders made for it along.
struct PlacedFile {
  FoldersForFile folders;  // before `file`, which must go first
  StagedFile file;
  Placement placement = Placement::KeepExisting;
  const std::string& path() const { return file.target(); }
};

// The texts of the per-entry warnings that native and foreign archives word
// differently; each kind of extraction keeps its own, and the caller picks
// its table. A template takes the named fields {name} (the entry's stored
// name, or the output path where only that is known), {path} (a folder's
// path) and {reason}, and may leave any of them out.
struct PlacerWording {
  std::string_view link_on_file_path;     // a symbolic link on the way to a file
  std::string_view file_folder_not_made;  // a file's folders cannot be made
  std::string_view cannot_replace;        // an existing file cannot be replaced
};
inline constexpr PlacerWording kNativeWording{
    .link_on_file_path = "'{name}': {reason}",
    .file_folder_not_made = "'{name}': cannot create folder '{path}': {reason}",
    .cannot_replace = "'{name}': cannot replace existing file: {reason}",
};
inline constexpr PlacerWording kForeignWording{
    .link_on_file_path = "Skipping '{name}': {reason}",
    .file_folder_not_made = "Cannot create folder '{path}': {reason}",
    .cannot_replace = "'{name}': cannot replace the existing file: {reason}",
};

class FilePlacer {
 public:
  // Called before the placer shows, asks or creates anything that a run
  // reading entries strictly one after the other would only do once the
  // earlier entries are done; false drops the entry, the caller knowing why.
  using BeforeOutput = std::function<bool()>;
  // Called with the folders just made (outermost first) when they were made
  // without that wait: making a folder shows and asks nothing, so it need
  // not wait for the entries in flight, but should one of those fail, the
  // caller removes these again, as the run would have ended before them.
  using FoldersMade = std::function<void(std::vector<std::string>)>;

  // Reads the destination ("." when none), the names and excludes, the
  // overwrite policy, whether the command is e (files lose their folders)
  // and quiet; `job` and `selection` must outlive the placer. `wording`
  // words the warnings as the caller's kind of archive does.
  FilePlacer(ExtractConsole& console, const JobOptions& job, const EntrySelection* selection,
             const PlacerWording& wording, BeforeOutput before_output = {}, FoldersMade folders_made = {});
  FilePlacer(const FilePlacer&) = delete;
  FilePlacer& operator=(const FilePlacer&) = delete;
  // Unless keep_folders() was called (the run read what it had to), every
  // folder this placer made goes again while it is empty, the last made
  // first: a run that ends in failure leaves no empty chains.
  ~FilePlacer();
  void keep_folders() { made_by_run_.clear(); }

  const std::string& destination() const { return destination_; }
  const EntrySelection* selection() const { return selection_; }
  // With a selection: membership of the exact name. Without: no exclude
  // pattern matches and, when names were given, one of them does.
  bool selects(std::string_view stored_name) const;
  ExtractConsole& console() { return console_; }

  // The safe components of a selected entry's placement name, or none: a
  // refused name of a selected entry is warned about ("Skipping unsafe
  // entry '{}': {}"). A selected entry with a safe name counts as matched.
  std::optional<std::vector<std::string>> select(std::string_view stored_name);
  // With a selection, once every name in it was matched.
  bool selection_complete() const;
  // "No files in the archive match the given names." when names were given
  // and none matched.
  std::expected<void, CommandError> check_matched() const;

  // Creates a folder entry's folder with its parents, whatever the command
  // (e leaves folder entries out before this where its rules say so), and
  // notes its time (negative: none) for set_folder_times(). False when it
  // was not made (warned about).
  bool place_folder(std::string_view stored_name, const std::vector<std::string>& components, std::int64_t mtime);

  // Creates the staged file of a file entry (with e under its last
  // component alone) after the policy has had its say about an existing
  // file; none when the entry is skipped, with its warning.
  std::optional<PlacedFile> place_file(std::string_view stored_name, std::vector<std::string> components);

  // Gives a written and sealed file its real name, counts it with `size`
  // bytes, publishes it as the current entry and shows its line. A failure
  // is a warning and false; the staged file then goes with `placed`.
  bool publish(PlacedFile& placed, std::uint64_t size);

  // The folders' times, the last created first; failures are ignored.
  void set_folder_times();
  // Unless quiet: an empty line and "Done. {} files extracted, {}, {:.2f}s".
  void show_summary(std::chrono::steady_clock::time_point started);

  std::uint64_t files_written() const { return files_written_; }

 private:
  bool may_show() { return !before_output_ || before_output_(); }
  bool held_file_on_the_way(const std::vector<std::string>& components) const;
  std::optional<std::string> make_folders_ahead(const std::vector<std::string>& components,
                                                std::vector<std::string>* made_here = nullptr);
  void warn(std::string_view text);
  void warn_worded(std::string_view wording, std::string_view name, std::string_view path, std::string_view reason);
  std::optional<Placement> apply_policy(std::string_view stored_name, std::string& path, const struct stat& existing);

  ExtractConsole& console_;
  const JobOptions& job_;
  const EntrySelection* selection_;
  NameSelection patterns_;
  PlacerWording wording_;
  BeforeOutput before_output_;
  FoldersMade folders_made_;
  std::string destination_;
  OverwriteMode policy_;
  bool flat_;
  bool quiet_;
  std::vector<DeferredFolder> folders_;
  LeftoverCheck leftovers_;
  // Files placed but not yet published: a later entry of the same name
  // waits for them, so that the policy sees what they leave.
  std::set<std::string> pending_;
  std::uint64_t matched_ = 0;
  // Distinct selected names matched so far: a name stored twice must not
  // make a selection look complete while other names are still to come.
  std::set<std::string> selected_met_;
  std::uint64_t files_written_ = 0;
  std::uint64_t bytes_written_ = 0;
  std::vector<std::string> made_by_run_;  // in the order made
};

// "Destination '{}' is not a folder." when something other than a folder
// (links followed) stands there; a missing one passes.
std::expected<void, CommandError> check_destination(const std::string& destination);
// The destination with its missing parents (0777 before the umask);
// "Cannot create destination '{}': {}".
std::expected<void, CommandError> create_destination(const std::string& destination);

}  // namespace quobra
