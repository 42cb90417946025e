#include "foreign/foreign_extract.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <iostream>
#include <memory>
#include <vector>

#include <fmt/format.h>

#include "foreign/foreign_archive.h"
#include "foreign/foreign_file.h"
#include "foreign/gzip_reader.h"
#include "foreign/tar_reader.h"
#include "foreign/zip_reader.h"
#include "i18n/translate.h"
#include "job/name_selection.h"
#include "job/staged_file.h"
#include "util/crc32.h"
#include "util/display_text.h"
#include "util/progress_state.h"

namespace quobra {

// Lines and warnings quote entry names; what reaches the terminal is their
// safe form, tabs and line breaks replaced too. Warnings are recorded in
// WARNINGS too: the extractor's jobs report what they find there.
void ExtractConsole::line(std::string_view text) { std::cout << terminal_safe_text(text) << '\n' << std::flush; }
void ExtractConsole::warning(std::string_view text) {
  std::cerr << "WARNING: " << terminal_safe_text(text) << '\n' << std::flush;
  record_warning(text);
}
OverwriteAnswer ExtractConsole::ask(std::string_view question) { return ask_overwrite(question); }

namespace {

constexpr std::size_t kPiece = 262144;

std::string errno_text(int err) { return IoError::from_errno(err).message(); }

CommandError fatal(std::string message) { return {CommandErrorKind::Fatal, std::move(message)}; }
// A new output file being written under its temporary name; it takes its
// real name in finish(), and its temporary goes when it is dropped before.
class OutputFile {
 public:
  OutputFile(StagedFile file, Placement placement)
      : file_(std::move(file)), fd_(file_.fd()), placement_(placement), buffer_() {
    buffer_.reserve(kForeignBufferSize);
  }
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  const std::string& path() const { return file_.target(); }
  int fd() const { return fd_; }
  Placement placement() const { return placement_; }

  IoResult<void> write(std::span<const std::uint8_t> data) {
    length_ += data.size();
    ends_in_hole_ = false;
    if (buffer_.size() + data.size() > kForeignBufferSize) {
      if (auto ok = flush(); !ok) return ok;
    }
    if (data.size() >= kForeignBufferSize) return write_fd(data);
    buffer_.insert(buffer_.end(), data.begin(), data.end());
    return {};
  }

  // A hole of n zero bytes, left unwritten so that a sparse file takes no
  // more room on disk than in the archive.
  IoResult<void> skip(std::uint64_t n) {
    if (auto ok = flush(); !ok) return ok;
    if (n > static_cast<std::uint64_t>(INT64_MAX) - length_) return io_fail(IoError::from_errno(EFBIG));
    if (::lseek(fd_, static_cast<off_t>(n), SEEK_CUR) < 0) return io_fail(IoError::from_errno(errno));
    length_ += n;
    ends_in_hole_ = true;
    return {};
  }

  IoResult<void> flush() {
    auto ok = write_fd(buffer_);
    buffer_.clear();
    if (!ok) return ok;
    // A file that ends in a hole gets its length from the size alone.
    if (ends_in_hole_ && ::ftruncate(fd_, static_cast<off_t>(length_)) != 0)
      return io_fail(IoError::from_errno(errno));
    return ok;
  }

  // Times and permission bits (their failures are ignored), then the real
  // name; a failure to take it leaves the temporary to go with this file.
  IoResult<void> finish(std::int64_t mtime, std::uint32_t mode) {
    if (mtime > 0) {
      struct timespec times[2] = {{0, UTIME_OMIT}, {static_cast<time_t>(mtime), 0}};
      (void)::futimens(fd_, times);
    }
    // Only the permission bits, and the owner can always read the file.
    (void)::fchmod(fd_, (mode & 0777) | 0400);
    fd_ = -1;
    return file_.publish(placement_);
  }

 private:
  IoResult<void> write_fd(std::span<const std::uint8_t> data) {
    while (!data.empty()) {
      ssize_t n = ::write(fd_, data.data(), data.size());
      if (n < 0) {
        if (errno == EINTR) continue;
        return io_fail(IoError::from_errno(errno));
      }
      if (n == 0) return io_fail(IoError(IoErrorKind::WriteZero, "failed to write whole buffer"));
      data = data.subspan(static_cast<std::size_t>(n));
    }
    return {};
  }

  StagedFile file_;
  int fd_;
  Placement placement_;
  std::vector<std::uint8_t> buffer_;
  std::uint64_t length_ = 0;
  bool ends_in_hole_ = false;
};

struct ExtractState {
  std::string destination;
  std::vector<DeferredFolder> deferred;
  std::uint64_t files_written = 0;
  std::uint64_t bytes_written = 0;
  std::uint64_t outputs_created = 0;
  std::uint32_t skipped = 0;
  bool flatten = false;
  bool quiet = false;
  OverwriteMode overwrite = OverwriteMode::Ask;
  ExtractConsole* console = nullptr;
  const EntrySelection* selection = nullptr;
  LeftoverCheck leftovers;
  // Distinct selected names that received an output; with a selection the
  // run ends once every name has one. Duplicates (appended TARs) are counted
  // once, so they can never end the run with names still missing.
  std::set<std::string> selected_done;

  void counted_warning(std::string text) {
    ++skipped;
    console->warning(text);
  }
  bool selection_complete() const {
    return selection != nullptr && selected_done.size() >= selection->names.size();
  }
};

enum class OutputKind { Skip, FolderCreated, File };
struct ForeignOutput {
  OutputKind kind = OutputKind::Skip;
  std::unique_ptr<OutputFile> file;
};

// A browser's selection names entries exactly; otherwise the command line's
// rule that every archive kind shares.
bool is_selected(const JobOptions& job, const EntrySelection* selection, const std::string& name) {
  if (selection) return selection->names.contains(name);
  return selected_by_patterns(job.names, job.excludes, name);
}

// The name to place an entry under: without the selection's prefix when the
// name starts with it (ASCII case ignored) at a character boundary.
std::string placement_name(const EntrySelection* selection, const std::string& name) {
  if (!selection || selection->prefix.empty()) return name;
  const std::string& prefix = selection->prefix;
  if (name.size() <= prefix.size()) return name;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(prefix[i]) != lower(name[i])) return name;
  }
  if ((static_cast<unsigned char>(name[prefix.size()]) & 0xC0) == 0x80) return name;
  return name.substr(prefix.size());
}

// Creates base/components one folder at a time (mode 0777 before the umask).
IoResult<void> make_folders(const std::string& base, const std::vector<std::string>& components) {
  std::string path = base;
  for (const auto& c : components) {
    path = join_path_components(path, {c});
    if (::mkdir(path.c_str(), 0777) == 0) continue;
    const int err = errno;
    struct stat st;
    if (err == EEXIST && ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) continue;
    return io_fail(IoError::from_errno(err == EEXIST ? ENOTDIR : err));
  }
  return {};
}

// What a special file that is no link is called in a sentence; empty for links.
std::string_view special_file_noun(SpecialKind kind) {
  switch (kind) {
    case SpecialKind::CharacterDevice: return "character device";
    case SpecialKind::BlockDevice: return "block device";
    case SpecialKind::Fifo: return "FIFO";
    default: return {};
  }
}

ForeignOutput create_foreign_output(ExtractState& state, const ForeignEntry& entry, const std::string& place,
                                    bool selected) {
  auto sanitized = sanitize_entry_path(place);
  if (!sanitized) {
    if (selected) state.counted_warning(tr("Skipping unsafe entry '{}': {}", entry.name, sanitized.error()));
    return {};
  }
  if (!selected) return {};
  if (entry.is_link) {
    // Named as what it is: a FIFO or a device is no link.
    if (const std::string_view noun = special_file_noun(entry.special); !noun.empty())
      state.counted_warning(
          tr("Skipping the {} '{}': special files are not created when extracting.", noun, entry.name));
    else
      state.counted_warning(tr("Skipping the link '{}': links are not created when extracting.", entry.name));
    return {};
  }
  std::vector<std::string> components = std::move(*sanitized);
  if (state.flatten && !entry.is_dir) components = {components.back()};
  if (components.empty()) return {};
  if (auto clear = check_no_symlink_in_path(state.destination, components); !clear) {
    state.counted_warning(tr("Skipping '{}': {}", entry.name, clear.error()));
    return {};
  }
  const std::string path = join_path_components(state.destination, components);
  if (entry.is_dir) {
    if (auto ok = make_folders(state.destination, components); !ok) {
      state.counted_warning(tr("Cannot create folder '{}': {}", display_text(path), ok.error().message()));
      return {};
    }
    push_deferred_folder(state.deferred, path, entry.mtime);
    ++state.outputs_created;
    return {OutputKind::FolderCreated, nullptr};
  }
  std::vector<std::string> parents(components.begin(), components.end() - 1);
  if (auto ok = make_folders(state.destination, parents); !ok) {
    state.counted_warning(tr("Cannot create folder '{}': {}",
                             display_text(join_path_components(state.destination, parents)),
                             ok.error().message()));
    return {};
  }

  // Before the run leaves temporaries of its own in the folder.
  for (const std::string& leftover : state.leftovers.first_visit(join_path_components(state.destination, parents)))
    state.console->warning(tr(kLeftoverWarning, display_text(leftover)));

  std::string output = path;
  // An existing file goes only in the rename that brings its complete
  // successor; otherwise nothing that appears at the path meanwhile is
  // replaced.
  Placement placement = Placement::KeepExisting;
  struct stat st;
  if (::lstat(output.c_str(), &st) == 0) {
    bool replace = false;
    switch (state.overwrite) {
      case OverwriteMode::Ask:
        switch (state.console->ask(tr("'{}' already exists. Overwrite?", display_text(output)))) {
          case OverwriteAnswer::Yes: replace = true; break;
          case OverwriteAnswer::All:
            state.overwrite = OverwriteMode::Overwrite;
            replace = true;
            break;
          case OverwriteAnswer::SkipAll: state.overwrite = OverwriteMode::Skip; break;
          case OverwriteAnswer::No:
          case OverwriteAnswer::None: break;
        }
        break;
      case OverwriteMode::Overwrite: replace = true; break;
      case OverwriteMode::Skip: break;
      case OverwriteMode::Rename: output = make_unique_path(output); break;
    }
    if (state.overwrite != OverwriteMode::Rename || replace) {
      if (!replace) {
        state.console->warning(tr("'{}': already exists (skipped)", entry.name));
        return {};
      }
      if (S_ISDIR(st.st_mode)) {
        state.counted_warning(tr("'{}': cannot replace the existing file: {}", entry.name,
                                 tr("a folder with that name exists")));
        return {};
      }
      placement = Placement::ReplaceExisting;
    }
  }
  auto created = StagedFile::create(output);
  if (!created) {
    state.counted_warning(tr("Cannot create '{}': {} - skipped", display_text(output), created.error().message()));
    return {};
  }
  ++state.outputs_created;
  return {OutputKind::File, std::make_unique<OutputFile>(std::move(*created), placement)};
}

void finish_foreign_file(ExtractState& state, std::unique_ptr<OutputFile> file, std::int64_t mtime,
                         std::uint32_t mode, std::uint64_t size) {
  if (auto placed = file->finish(mtime, mode); !placed) {
    if (file->placement() == Placement::ReplaceExisting)
      state.counted_warning(tr("'{}': cannot replace the existing file: {}", display_text(file->path()),
                               placed.error().message()));
    else
      state.counted_warning(
          tr("Cannot create '{}': {} - skipped", display_text(file->path()), placed.error().message()));
    return;
  }
  FILES_DONE.fetch_add(1);
  ++state.files_written;
  state.bytes_written += size;
  set_current_entry_name(display_text(file->path()));
  if (!state.quiet) state.console->line(fmt::format("Extracting  {}   OK", display_text(file->path())));
}

// Notes that a selected name got its output.
void note_output(ExtractState& state, const ForeignEntry& entry, OutputKind kind) {
  if (state.selection && kind != OutputKind::Skip) state.selected_done.insert(entry.name);
}

CommandError write_error(const IoError& e) { return fatal(tr("Write error: {}", e.message())); }
CommandError flush_error(const OutputFile& file, const IoError& e) {
  return fatal(tr("Write error on '{}': {}", display_text(file.path()), e.message()));
}

std::expected<void, CommandError> extract_zip(const JobOptions& job, const ForeignArchive& archive,
                                              ExtractState& state) {
  auto opened = PosixForeignFile::open(job.archive_path);
  if (!opened) return std::unexpected(foreign_open_error(opened.error()));
  ForeignFile& file = **opened;
  // Entries that share bytes are refused before anything is written.
  if (auto layout = check_zip_layout(file, archive.entries, archive.index_offset); !layout)
    return std::unexpected(layout.error());
  std::vector<std::uint8_t> buffer(kPiece);
  for (const auto& entry : archive.entries) {
    if (CANCEL_REQUESTED.load()) return std::unexpected(fatal(tr("Cancelled.")));
    const bool selected = is_selected(job, state.selection, entry.name);
    // A local header that disagrees with the index spoils that entry alone.
    if (selected && !entry.is_dir && !entry.is_link) {
      if (auto local = check_zip_local_header(file, entry); !local) {
        state.counted_warning(local.error().message);
        continue;
      }
    }
    auto out = create_foreign_output(state, entry, placement_name(state.selection, entry.name), selected);
    note_output(state, entry, out.kind);
    if (out.kind == OutputKind::File) {
      auto reader = open_zip_entry_reader(file, entry);
      if (!reader) return std::unexpected(reader.error());  // dropping the output removes it
      Crc32 crc;
      std::uint64_t left = entry.size;
      while (left > 0) {
        auto got = (*reader)->read(std::span(buffer.data(), static_cast<std::size_t>(std::min<std::uint64_t>(left, kPiece))));
        if (!got) {
          if (got.error().kind() == IoErrorKind::Interrupted) continue;
          return std::unexpected(wrap_io_error(got.error(), "Decompressing the file"));
        }
        if (*got == 0)
          return fail_damaged(tr("Unexpected end of the compressed data (the file is truncated)."));
        std::span<const std::uint8_t> piece(buffer.data(), *got);
        crc.update(piece);
        if (auto ok = out.file->write(piece); !ok) return std::unexpected(write_error(ok.error()));
        BYTES_DONE.fetch_add(*got);
        left -= *got;
        if (CANCEL_REQUESTED.load()) return std::unexpected(fatal(tr("Cancelled.")));  // the output is removed
      }
      if (auto ok = out.file->flush(); !ok) return std::unexpected(flush_error(*out.file, ok.error()));
      if (crc.value() != entry.crc32)
        return fail_damaged(
            tr("CRC mismatch in '{}': the archive is damaged. The file was not kept.", terminal_safe_text(entry.name)));
      finish_foreign_file(state, std::move(out.file), entry.mtime, entry.mode, entry.size);
    }
    if (state.selection_complete()) break;
  }
  return {};
}

std::expected<void, CommandError> extract_tar(const JobOptions& job, ExtractState& state) {
  auto opened = PosixForeignFile::open(job.archive_path);
  if (!opened) return std::unexpected(foreign_open_error(opened.error()));
  TarStreamReader reader(open_tar_source(std::move(*opened), detect_foreign_kind(job.archive_path) == ForeignKind::TarGz));
  std::vector<std::uint8_t> buffer(kPiece);
  for (;;) {
    auto next = read_next_tar_header(reader);
    if (!next) return std::unexpected(next.error());
    if (!*next) return {};
    const ForeignEntry& entry = **next;
    if (CANCEL_REQUESTED.load()) return std::unexpected(fatal(tr("Cancelled.")));
    const bool selected = is_selected(job, state.selection, entry.name);
    auto out = create_foreign_output(state, entry, placement_name(state.selection, entry.name), selected);
    note_output(state, entry, out.kind);
    if (out.kind == OutputKind::File) {
      std::uint64_t copied = 0;
      for (;;) {
        auto piece = read_tar_piece(reader, buffer, UINT64_MAX);
        if (!piece) return std::unexpected(piece.error());  // dropping the output removes it
        if (piece->length == 0) break;
        auto ok = piece->hole ? out.file->skip(piece->length)
                              : out.file->write(std::span(buffer.data(), static_cast<std::size_t>(piece->length)));
        if (!ok) return std::unexpected(write_error(ok.error()));
        copied += piece->length;
        BYTES_DONE.fetch_add(piece->length);
        if (CANCEL_REQUESTED.load()) return std::unexpected(fatal(tr("Cancelled.")));  // the output is removed
      }
      if (auto ok = out.file->flush(); !ok) return std::unexpected(flush_error(*out.file, ok.error()));
      finish_foreign_file(state, std::move(out.file), entry.mtime, entry.mode, copied);
    }
    if (state.selection_complete()) return {};
  }
}

std::expected<void, CommandError> extract_gzip(const JobOptions& job, const ForeignArchive& archive,
                                               ExtractState& state) {
  const ForeignEntry& entry = archive.entries.at(0);
  const bool selected = is_selected(job, state.selection, entry.name);
  auto out = create_foreign_output(state, entry, placement_name(state.selection, entry.name), selected);
  note_output(state, entry, out.kind);
  if (out.kind != OutputKind::File) return {};
  auto opened = PosixForeignFile::open(job.archive_path);
  if (!opened) return std::unexpected(foreign_open_error(opened.error()));
  auto decoder = open_gzip_reader(
      std::make_unique<OwningBufferedReader>(std::make_unique<OwningFileReader>(std::move(*opened))));
  std::vector<std::uint8_t> buffer(kPiece);
  // The trailer gives the size only modulo 2^32; the count of bytes really
  // written is what the summary reports.
  std::uint64_t copied = 0;
  for (;;) {
    auto got = decoder->read(buffer);
    if (!got) {
      if (got.error().kind() == IoErrorKind::Interrupted) continue;
      return std::unexpected(wrap_io_error(got.error(), "Decompressing the file"));
    }
    if (*got == 0) break;
    if (auto ok = out.file->write(std::span(buffer.data(), *got)); !ok)
      return std::unexpected(wrap_io_error(ok.error(), "Decompressing the file"));
    copied += *got;
    BYTES_DONE.fetch_add(*got);
    if (CANCEL_REQUESTED.load()) return std::unexpected(fatal(tr("Cancelled.")));  // the output is removed
  }
  if (auto ok = out.file->flush(); !ok) return std::unexpected(flush_error(*out.file, ok.error()));
  finish_foreign_file(state, std::move(out.file), 0, 0644, copied);
  return {};
}

}  // namespace

CommandOutcome extract_foreign_archive(const JobOptions& job) {
  ExtractConsole console;
  return extract_foreign_archive(job, nullptr, console);
}

CommandOutcome extract_foreign_archive(const JobOptions& job, const EntrySelection* selection,
                                       ExtractConsole& console) {
  const auto started = std::chrono::steady_clock::now();
  auto archive = open_foreign_archive(job.archive_path);
  if (!archive) return std::unexpected(archive.error());

  ExtractState state;
  state.destination = job.destination_dir.value_or(".");
  state.flatten = job.command == CommandCode::ExtractFlat;
  state.quiet = job.quiet;
  state.overwrite = job.overwrite_mode;
  state.console = &console;
  state.selection = selection;

  struct stat st;
  if (::stat(state.destination.c_str(), &st) == 0) {
    if (!S_ISDIR(st.st_mode))
      return std::unexpected(fatal(tr("Destination '{}' is not a folder.", display_text(state.destination))));
  } else {
    // Every missing parent, like mkdir -p.
    std::string partial;
    std::size_t pos = 0;
    while (pos != std::string::npos) {
      pos = state.destination.find('/', pos + 1);
      partial = state.destination.substr(0, pos);
      if (partial.empty() || ::mkdir(partial.c_str(), 0777) == 0 || errno == EEXIST) continue;
      return std::unexpected(fatal(
          tr("Cannot create destination '{}': {}", display_text(state.destination), errno_text(errno))));
    }
    if (::stat(state.destination.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
      return std::unexpected(fatal(tr("Cannot create destination '{}': {}", display_text(state.destination),
                                      errno_text(ENOTDIR))));
  }

  std::uint64_t total = 0;
  for (const auto& e : archive->entries)
    if (!e.is_dir && !e.is_link && is_selected(job, selection, e.name)) total += e.size;
  FILES_DONE.store(0);
  BYTES_DONE.store(0);
  BYTES_TOTAL.store(total == 0 ? 1 : total);

  std::expected<void, CommandError> run;
  switch (archive->kind) {
    case ForeignKind::Zip: run = extract_zip(job, *archive, state); break;
    case ForeignKind::Tar:
    case ForeignKind::TarGz: run = extract_tar(job, state); break;
    case ForeignKind::Gzip: run = extract_gzip(job, *archive, state); break;
    case ForeignKind::None: break;
  }
  if (!run) return std::unexpected(run.error());

  for (auto it = state.deferred.rbegin(); it != state.deferred.rend(); ++it) {
    if (it->mtime <= 0) continue;
    const int fd = ::open(it->path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) continue;
    struct timespec times[2] = {{0, UTIME_OMIT}, {static_cast<time_t>(it->mtime), 0}};
    (void)::futimens(fd, times);
    ::close(fd);
  }
  if (state.outputs_created == 0 && !job.names.empty())
    return std::unexpected(CommandError{CommandErrorKind::NoMatch, tr("No files in the archive match the given names.")});
  if (!job.quiet) {
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    console.line("");
    console.line(fmt::format("{}", tr("Done. {} files extracted, {}, {}s", state.files_written,
                                      format_size_binary(state.bytes_written),
                                      fmt::format("{:.2f}", seconds))));
  }
  return static_cast<std::uint8_t>(state.skipped > 0 ? 1 : 0);
}

}  // namespace quobra
