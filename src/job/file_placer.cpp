/*
 * Turns selected archive entries into folders and staged files below one destination. An entry
 * goes through select(), whose components feed place_folder() or place_file(); the caller fills
 * the staged file and hands it to publish(), and set_folder_times() comes after the last of them.
 * Files can be held between placing and publishing, so pending_ records their paths, and while
 * placing, may_show() comes before a warning, a question or a decision that depends on what they
 * leave. made_by_run_ collects the folders created, which the destructor tries to remove unless
 * keep_folders() emptied the list.
 */
#include "job/file_placer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include <fmt/format.h>

#include "job/entry_names.h"
#include "job/name_selection.h"
#include "job/output_paths.h"
#include "util/ascii_case.h"
#include "util/display_text.h"
#include "util/path_parts.h"
#include "util/progress_state.h"

namespace quobra {

namespace {

// Links are followed here, so a link to a folder counts; a path that is missing or cannot be
// examined gives false.
bool is_folder(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// base/components made one folder at a time (0777 before the umask), no
// link followed on the way, each folder it made added to `made`; the
// failure's text.
std::optional<std::string> make_folders(const std::string& base, const std::vector<std::string>& components,
                                        std::vector<std::string>& made) {
  std::string path = base;
  for (const auto& component : components) {
    path = join_path_components(path, {component});
    if (::mkdir(path.c_str(), 0777) == 0) {
      made.push_back(path);
      continue;
    }
    const int err = errno;
    struct stat st {};
    // A folder that already stood there is accepted but kept out of `made`, so the clean-up does
    // not touch what the run did not create.
    if (err == EEXIST && ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) continue;
    // EEXIST here means something other than a real folder holds the name, a link to a folder
    // included, so the text is that of ENOTDIR.
    return std::strerror(err == EEXIST ? ENOTDIR : err);
  }
  return std::nullopt;
}

}  // namespace

std::string_view placement_name(std::string_view name, const EntrySelection* selection) {
  if (!selection || selection->prefix.empty()) return name;
  const std::string& prefix = selection->prefix;
  // With the prefix "docs/", "Docs/a.txt" becomes "a.txt", while "docs/" itself stays whole
  // because nothing would be left.
  if (name.size() <= prefix.size() || !starts_with_ignoring_ascii_case(name, prefix)) return name;
  // A byte from 0x80 to 0xBF continues a UTF-8 character, so cutting here would split it: 0xA9 &
  // 0xC0 is 0x80, and the whole name is kept.
  if ((static_cast<unsigned char>(name[prefix.size()]) & 0xC0) == 0x80) return name;
  return name.substr(prefix.size());
}

FilePlacer::FilePlacer(ExtractConsole& console, const JobOptions& job, const EntrySelection* selection,
                       const PlacerWording& wording, BeforeOutput before_output, FoldersMade folders_made)
    : console_(console),
      job_(job),
      selection_(selection),
      patterns_(job.names, job.excludes),
      wording_(wording),
      before_output_(std::move(before_output)),
      folders_made_(std::move(folders_made)),
      destination_(job.destination_dir.value_or(".")),
      policy_(job.overwrite_mode),
      flat_(job.command == CommandCode::ExtractFlat),
      quiet_(job.quiet) {}

bool FilePlacer::selects(std::string_view stored_name) const {
  // A selection replaces the job's names and excludes altogether: patterns_ is not asked.
  if (selection_) return selection_->names.contains(std::string(stored_name));
  return patterns_.selects(stored_name);
}

FilePlacer::~FilePlacer() {
  // Children were made after their parents, so they must go first. A failing rmdir does not stop
  // the walk, as the list can hold several separate chains.
  for (auto it = made_by_run_.rbegin(); it != made_by_run_.rend(); ++it) (void)::rmdir(it->c_str());
}

void FilePlacer::warn(std::string_view text) { console_.warning(text); }

void FilePlacer::warn_worded(std::string_view wording, std::string_view name, std::string_view path,
                             std::string_view reason) {
  warn(fmt::format(fmt::runtime(wording), fmt::arg("name", name), fmt::arg("path", path), fmt::arg("reason", reason)));
}

std::optional<std::vector<std::string>> FilePlacer::select(std::string_view stored_name) {
  const bool selected = selects(stored_name);
  auto components = sanitize_entry_path(placement_name(stored_name, selection_));
  if (!selected) return std::nullopt;
  if (!components) {
    if (may_show()) warn(fmt::format("Skipping unsafe entry '{}': {}", stored_name, components.error()));
    return std::nullopt;
  }
  // Counted only past the safety check: if names were given and every matching entry is refused,
  // check_matched() still reports no match.
  ++matched_;
  if (selection_) selected_met_.emplace(stored_name);
  return std::move(*components);
}

bool FilePlacer::selection_complete() const {
  // Only selected names enter selected_met_, so equal sizes mean all were met; a name refused as
  // unsafe does not enter and keeps this false.
  return selection_ != nullptr && selected_met_.size() >= selection_->names.size();
}

std::expected<void, CommandError> FilePlacer::check_matched() const {
  if (job_.names.empty() || matched_ > 0) return {};
  return std::unexpected(CommandError{CommandErrorKind::NoMatch, "No files in the archive match the given names."});
}

// Whether a file placed but not yet published takes the name of the folder
// of `components` or of one of its parents: what it leaves there decides
// whether the folder can be made.
bool FilePlacer::held_file_on_the_way(const std::vector<std::string>& components) const {
  if (pending_.empty()) return false;
  std::string path = destination_;
  for (const auto& component : components) {
    path = join_path_components(path, {component});
    if (pending_.contains(path)) return true;
  }
  return false;
}

// The folders of `components` below the destination, made while the
// entries in flight go on: nothing is shown, and no file still held can
// change the outcome (held_file_on_the_way() is checked first). The
// failure's text.
std::optional<std::string> FilePlacer::make_folders_ahead(const std::vector<std::string>& components,
                                                          std::vector<std::string>* made_here) {
  std::vector<std::string> made;
  auto failed = make_folders(destination_, components, made);
  if (made_here) *made_here = made;
  // Recorded even after a failure, so that a chain that broke off half way is removed too; this
  // must precede the move below, which empties `made`.
  made_by_run_.insert(made_by_run_.end(), made.begin(), made.end());
  if (!made.empty() && folders_made_) folders_made_(std::move(made));
  return failed;
}

bool FilePlacer::place_folder(std::string_view stored_name, const std::vector<std::string>& components,
                              std::int64_t mtime) {
  // may_show() runs only when a held file could take one of these names; true means its outcome
  // can now be seen on disk.
  if (held_file_on_the_way(components) && !may_show()) return false;
  if (auto link = check_no_symlink_in_path(destination_, components); !link) {
    if (may_show()) warn(fmt::format("Skipping '{}': {}", stored_name, link.error()));
    return false;
  }
  std::string path = join_path_components(destination_, components);
  if (auto failed = make_folders_ahead(components)) {
    if (may_show()) warn(fmt::format("Cannot create folder '{}': {}", display_text(path), *failed));
    return false;
  }
  // Noted also for a folder that already existed, so its time is set to the entry's as well.
  folders_.push_back({std::move(path), mtime});
  return true;
}

// What the policy makes of `existing`, which stands at `path`: the
// placement, with `path` moved aside for rename; none to skip the entry
// (warned about).
std::optional<Placement> FilePlacer::apply_policy(std::string_view stored_name, std::string& path,
                                                  const struct stat& existing) {
  bool replace = false;
  switch (policy_) {
    case OverwriteMode::Ask:
      // Yes and No settle this entry alone; All and SkipAll rewrite policy_, the placer's own
      // copy, so later conflicts are settled without a question.
      switch (console_.ask(fmt::format("'{}' already exists. Overwrite?", display_text(path)))) {
        case OverwriteAnswer::Yes: replace = true; break;
        case OverwriteAnswer::All:
          replace = true;
          policy_ = OverwriteMode::Overwrite;
          break;
        case OverwriteAnswer::SkipAll: policy_ = OverwriteMode::Skip; break;
        case OverwriteAnswer::No:
        case OverwriteAnswer::None: break;
      }
      break;
    case OverwriteMode::Overwrite: replace = true; break;
    case OverwriteMode::Skip: break;
    case OverwriteMode::Rename:
      // Changes the caller's string, so place_file() stages and records the file under the new
      // name.
      path = make_unique_path(path);
      return Placement::KeepExisting;
  }
  if (!replace) {
    warn(fmt::format("'{}': already exists (skipped)", stored_name));
    return std::nullopt;
  }
  if (S_ISDIR(existing.st_mode)) {
    warn_worded(wording_.cannot_replace, stored_name, {}, "a folder with that name exists");
    return std::nullopt;
  }
  // The old file goes only in the rename that brings its complete successor.
  return Placement::ReplaceExisting;
}

std::optional<PlacedFile> FilePlacer::place_file(std::string_view stored_name, std::vector<std::string> components) {
  // `components` must not be empty. With e, a/b/c.txt is reduced to c.txt before the link check,
  // so the parent becomes the destination and no folders are made.
  if (flat_) components = {components.back()};
  if (auto link = check_no_symlink_in_path(destination_, components); !link) {
    if (may_show()) warn_worded(wording_.link_on_file_path, stored_name, {}, link.error());
    return std::nullopt;
  }
  std::string path = join_path_components(destination_, components);
  const std::string parent(path_parent_folder_or_dot(path));
  // Whatever keeps this file from being written takes these along.
  FoldersForFile made_for_it;
  if (!is_folder(parent)) {
    std::vector<std::string> folders(components.begin(), components.end() - 1);
    if (held_file_on_the_way(folders) && !may_show()) return std::nullopt;
    std::vector<std::string> made;
    auto failed = make_folders_ahead(folders, &made);
    // Handed over before `failed` is tested, so folders made before the failure are removed on
    // return.
    made_for_it = FoldersForFile(std::move(made));
    if (failed) {
      if (may_show()) warn_worded(wording_.file_folder_not_made, stored_name, display_text(parent), *failed);
      return std::nullopt;
    }
  }
  // Before the run leaves temporaries of its own in the folder.
  if (auto left = leftovers_.first_visit(parent); !left.empty()) {
    if (!may_show()) return std::nullopt;
    for (const std::string& leftover : left) warn(fmt::format(kLeftoverWarning, display_text(leftover)));
  }
  struct stat st {};
  bool exists = ::lstat(path.c_str(), &st) == 0;
  // When a.txt is stored twice, the first may still be staged: lstat finds nothing, but pending_
  // does. may_show() lets the first finish, and the second lstat shows whether the policy has
  // anything to decide.
  if (exists || pending_.contains(path)) {
    // What the entries still held leave there decides.
    if (!may_show()) return std::nullopt;
    exists = ::lstat(path.c_str(), &st) == 0;
  }
  std::optional<Placement> placement = Placement::KeepExisting;
  if (exists) placement = apply_policy(stored_name, path, st);
  if (!placement) return std::nullopt;
  auto created = StagedFile::create(path);
  if (!created) {
    if (may_show()) warn(fmt::format("Cannot create '{}': {} - skipped", display_text(path), created.error().message()));
    return std::nullopt;
  }
  pending_.insert(path);
  return PlacedFile{std::move(made_for_it), std::move(*created), *placement};
}

bool FilePlacer::publish(PlacedFile& placed, std::uint64_t size) {
  const std::string path = placed.path();
  pending_.erase(path);
  if (auto renamed = placed.file.publish(placed.placement); !renamed) {
    if (placed.placement == Placement::ReplaceExisting)
      warn_worded(wording_.cannot_replace, display_text(path), {}, renamed.error().message());
    else
      warn(fmt::format("Cannot create '{}': {} - skipped", display_text(path), renamed.error().message()));
    return false;
  }
  // From here the folders hold a finished file and must outlive `placed`; a failed rename returns
  // earlier and leaves them to go with it.
  placed.folders.keep();
  ++files_written_;
  bytes_written_ += size;
  FILES_DONE.fetch_add(1);
  set_current_entry_name(display_text(path));
  if (!quiet_) console_.line(fmt::format("Extracting  {}   OK", display_text(path)));
  return true;
}

// Call this after the last publish(): renaming a file into a folder sets that folder's
// modification time anew.
void FilePlacer::set_folder_times() {
  for (auto it = folders_.rbegin(); it != folders_.rend(); ++it) {
    if (it->mtime < 0) continue;
    // O_NOFOLLOW makes the open fail if a link has taken the folder's place, so the link's target
    // keeps its own time.
    const int fd = ::open(it->path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) continue;
    struct timespec times[2] = {{0, UTIME_OMIT}, {static_cast<time_t>(it->mtime), 0}};
    (void)::futimens(fd, times);
    ::close(fd);
  }
}

void FilePlacer::show_summary(std::chrono::steady_clock::time_point started) {
  if (quiet_) return;
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  console_.line("");
  console_.line(fmt::format("Done. {} files extracted, {}, {:.2f}s", files_written_, format_size_binary(bytes_written_),
                            seconds));
}

std::expected<void, CommandError> check_destination(const std::string& destination) {
  struct stat st {};
  // Any failing stat passes here, not just a missing path; create_destination() reports what it
  // cannot make.
  if (::stat(destination.c_str(), &st) == 0 && !S_ISDIR(st.st_mode))
    return std::unexpected(
        CommandError{CommandErrorKind::Fatal, fmt::format("Destination '{}' is not a folder.", display_text(destination))});
  return {};
}

std::expected<void, CommandError> create_destination(const std::string& destination) {
  if (is_folder(destination)) return {};
  std::error_code ec;
  std::filesystem::create_directories(destination, ec);
  // Looked at again even without an error code, so success is reported only when a folder really
  // stands there.
  std::string failure = ec ? ec.message() : (is_folder(destination) ? std::string() : std::strerror(ENOTDIR));
  if (failure.empty()) return {};
  return std::unexpected(CommandError{CommandErrorKind::Fatal, fmt::format("Cannot create destination '{}': {}",
                                                                           display_text(destination), failure)});
}

}  // namespace quobra
