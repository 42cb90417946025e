/*
 * Opens and lists a foreign archive, checks and creates the destination, sets the progress
 * counters, and hands over to the copying function for the archive's kind. That function gets an
 * output for each wanted entry from create_foreign_output, which asks the shared FilePlacer
 * whether and where it may be written. The output then goes through write or skip, one last flush,
 * and finish. An output dropped before finish never takes its real name, so an early return with
 * an error is all the cleanup an incomplete file needs.
 */
#include "foreign/foreign_extract.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <memory>
#include <vector>

#include <fmt/format.h>

#include "foreign/foreign_archive.h"
#include "foreign/foreign_file.h"
#include "foreign/gzip_reader.h"
#include "foreign/tar_reader.h"
#include "foreign/zip_reader.h"
#include "i18n/translate.h"
#include "job/file_placer.h"
#include "util/crc32.h"
#include "util/display_text.h"
#include "util/progress_state.h"

namespace quobra {

namespace {

// Bytes asked of a decompressor or the TAR reader at a time. The cancel flag is read after each
// piece, so this also limits how much data is copied before a cancel takes effect.
constexpr std::size_t kPiece = 262144;


CommandError fatal(std::string message) { return {CommandErrorKind::Fatal, std::move(message)}; }

// A new output file being written under its staged name; it takes its real
// name through the placer in finish(), and goes when dropped before.
class OutputFile {
 public:
  // The descriptor is read from placed_, not from the parameter, which has been moved from by
  // then. This relies on placed_ being declared before fd_, as members are initialised in the
  // order of declaration. After the reserve buffer_ does not have to grow, because write() keeps
  // it within kForeignBufferSize.
  explicit OutputFile(PlacedFile placed) : placed_(std::move(placed)), fd_(placed_.file.fd()) {
    buffer_.reserve(kForeignBufferSize);
  }
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  const std::string& path() const { return placed_.path(); }

  // Collects small pieces and passes large ones straight through. The buffer is emptied first
  // whenever the new data would overfill it, so bytes reach the file in order: with 10 bytes
  // waiting, a piece of kForeignBufferSize bytes first flushes those 10 and is then written
  // directly.
  IoResult<void> write(std::span<const std::uint8_t> data) {
    length_ += data.size();
    // Data written after a hole extends the file by itself, so flush() need not set the size any
    // more.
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
    // The waiting bytes belong before the hole, and lseek moves only the descriptor's offset, so
    // they have to be written first.
    if (auto ok = flush(); !ok) return ok;
    // Keeps the total length within a signed 64-bit offset. A hole that would pass it fails with
    // EFBIG before the offset moves.
    if (n > static_cast<std::uint64_t>(INT64_MAX) - length_) return io_fail(IoError::from_errno(EFBIG));
    if (::lseek(fd_, static_cast<off_t>(n), SEEK_CUR) < 0) return io_fail(IoError::from_errno(errno));
    length_ += n;
    ends_in_hole_ = true;
    return {};
  }

  // Must be called after the last write() or skip() and before finish(), which does not write the
  // buffer out itself.
  IoResult<void> flush() {
    auto ok = write_fd(buffer_);
    // Cleared even when the write failed, so that a later flush cannot put the same bytes into the
    // file twice.
    buffer_.clear();
    if (!ok) return ok;
    // A file that ends in a hole gets its length from the size alone.
    if (ends_in_hole_ && ::ftruncate(fd_, static_cast<off_t>(length_)) != 0)
      return io_fail(IoError::from_errno(errno));
    return ok;
  }

  // Time (0: unknown) and permission bits, then the real name.
  void finish(FilePlacer& placer, std::int64_t mtime, std::uint32_t mode, std::uint64_t size) {
    // A time of 0 or below is passed on as -1, which leaves the file's time as written. Sealing
    // comes before publishing, so the file has its time and mode when it appears under its real
    // name.
    placed_.file.seal(mtime > 0 ? mtime : -1, mode);
    // The descriptor was only borrowed from placed_.file. From here on write(), skip() and flush()
    // must not be called.
    fd_ = -1;
    placer.publish(placed_, size);
  }

 private:
  // Repeats until all is written, as the system may take less than it is given: if 60 of 100 bytes
  // are taken, the span shrinks to the last 40. An interrupted call is repeated. A result of 0 is
  // made an error, because the loop might otherwise never end.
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

  PlacedFile placed_;
  int fd_;
  std::vector<std::uint8_t> buffer_;
  // Logical length so far, with holes and buffered bytes included, so it can run ahead of the
  // file's size on disk.
  std::uint64_t length_ = 0;
  bool ends_in_hole_ = false;
};

// What a special file that is no link is called in a sentence; empty for links.
std::string_view special_file_noun(SpecialKind kind) {
  switch (kind) {
    case SpecialKind::CharacterDevice: return "character device";
    case SpecialKind::BlockDevice: return "block device";
    case SpecialKind::Fifo: return "FIFO";
    default: return {};
  }
}

// The output of one entry: a file to write into, or none (a folder made, an
// entry left out or skipped with its warning). Links and special files are
// never created.
std::unique_ptr<OutputFile> create_foreign_output(FilePlacer& placer, const ForeignEntry& entry) {
  // Selection comes first, so a link that select() turns down gets no link warning.
  auto components = placer.select(entry.name);
  if (!components) return nullptr;
  if (entry.is_link) {
    // Named as what it is: a FIFO or a device is no link.
    if (const std::string_view noun = special_file_noun(entry.special); !noun.empty())
      placer.console().warning(
          tr("Skipping the {} '{}': special files are not created when extracting.", noun, entry.name));
    else
      placer.console().warning(tr("Skipping the link '{}': links are not created when extracting.", entry.name));
    return nullptr;
  }
  if (entry.is_dir) {
    // Folder entries keep their path even when files lose theirs.
    placer.place_folder(entry.name, *components, entry.mtime > 0 ? entry.mtime : -1);
    return nullptr;
  }
  auto placed = placer.place_file(entry.name, std::move(*components));
  // No place means that the file is to be left out, as when the overwrite policy keeps an existing
  // one. The caller just goes on to the next entry.
  if (!placed) return nullptr;
  return std::make_unique<OutputFile>(std::move(*placed));
}

CommandError write_error(const IoError& e) { return fatal(tr("Write error: {}", e.message())); }
CommandError flush_error(const OutputFile& file, const IoError& e) {
  return fatal(tr("Write error on '{}': {}", display_text(file.path()), e.message()));
}

// Copies the wanted entries in the order of the index. A bad local header costs one entry, while a
// failure after its output was created ends the whole run; files finished earlier remain.
std::expected<void, CommandError> extract_zip(const JobOptions& job, const ForeignArchive& archive,
                                              FilePlacer& placer) {
  auto opened = PosixForeignFile::open(job.archive_path);
  if (!opened) return std::unexpected(foreign_open_error(opened.error()));
  ForeignFile& file = **opened;
  // Entries that share bytes are refused before anything is written.
  if (auto layout = check_zip_layout(file, archive.entries, archive.index_offset); !layout)
    return std::unexpected(layout.error());
  std::vector<std::uint8_t> buffer(kPiece);
  for (const auto& entry : archive.entries) {
    if (CANCEL_REQUESTED.load()) return std::unexpected(fatal(tr("Cancelled.")));
    // A local header that disagrees with the index spoils that entry alone.
    if (!entry.is_dir && !entry.is_link && placer.selects(entry.name)) {
      if (auto local = check_zip_local_header(file, entry); !local) {
        placer.console().warning(local.error().message);
        continue;
      }
    }
    if (auto out = create_foreign_output(placer, entry)) {
      auto reader = open_zip_entry_reader(file, entry);
      if (!reader) return std::unexpected(reader.error());  // dropping the output removes it
      Crc32 crc;
      std::uint64_t left = entry.size;
      while (left > 0) {
        // Never asks for more than the index says is left. With full reads, an entry of 600000
        // bytes is fetched as 262144, 262144 and 75712 bytes.
        auto got = (*reader)->read(std::span(buffer.data(), static_cast<std::size_t>(std::min<std::uint64_t>(left, kPiece))));
        if (!got) {
          if (got.error().kind() == IoErrorKind::Interrupted) continue;
          return std::unexpected(wrap_io_error(got.error(), "Decompressing the file"));
        }
        // The loop runs only while bytes are still owed, so an end of data here means that the
        // entry is shorter than the index states.
        if (*got == 0)
          return fail_damaged(tr("Unexpected end of the compressed data (the file is truncated)."));
        std::span<const std::uint8_t> piece(buffer.data(), *got);
        crc.update(piece);
        if (auto ok = out->write(piece); !ok) return std::unexpected(write_error(ok.error()));
        BYTES_DONE.fetch_add(*got);
        left -= *got;
        if (CANCEL_REQUESTED.load()) return std::unexpected(fatal(tr("Cancelled.")));  // the output is removed
      }
      // All bytes are written before the checksums are compared, but the file is still staged. A
      // mismatch therefore returns without the file ever having had its real name.
      if (auto ok = out->flush(); !ok) return std::unexpected(flush_error(*out, ok.error()));
      if (crc.value() != entry.crc32)
        return fail_damaged(
            tr("CRC mismatch in '{}': the archive is damaged. The file was not kept.", terminal_safe_text(entry.name)));
      out->finish(placer, entry.mtime, entry.mode, entry.size);
    }
    // Ends the walk once nothing more is wanted, so the rest of a long archive is not visited.
    if (placer.selection_complete()) break;
  }
  return {};
}

// Takes the entries from the stream as their headers come, not from the list made at opening,
// because in a TAR the data lies between the headers.
std::expected<void, CommandError> extract_tar(const JobOptions& job, FilePlacer& placer) {
  auto opened = PosixForeignFile::open(job.archive_path);
  if (!opened) return std::unexpected(foreign_open_error(opened.error()));
  TarStreamReader reader(open_tar_source(std::move(*opened), detect_foreign_kind(job.archive_path) == ForeignKind::TarGz));
  std::vector<std::uint8_t> buffer(kPiece);
  for (;;) {
    auto next = read_next_tar_header(reader);
    if (!next) return std::unexpected(next.error());
    // No header and no error is the regular end of the archive.
    if (!*next) return {};
    const ForeignEntry& entry = **next;
    if (CANCEL_REQUESTED.load()) return std::unexpected(fatal(tr("Cancelled.")));
    // Without an output the entry's data is left unread here, and the next call to
    // read_next_tar_header has to move past it.
    if (auto out = create_foreign_output(placer, entry)) {
      std::uint64_t copied = 0;
      for (;;) {
        // A piece is either bytes placed in buffer or a hole, of which only the length counts, so
        // a hole may be longer than buffer. Length 0 ends the entry.
        auto piece = read_tar_piece(reader, buffer, UINT64_MAX);
        if (!piece) return std::unexpected(piece.error());  // dropping the output removes it
        if (piece->length == 0) break;
        auto ok = piece->hole ? out->skip(piece->length)
                              : out->write(std::span(buffer.data(), static_cast<std::size_t>(piece->length)));
        if (!ok) return std::unexpected(write_error(ok.error()));
        // Holes count too, so this is the logical size of the file: 4096 bytes, a hole of 1048576
        // and 4096 more bytes give 1056768.
        copied += piece->length;
        BYTES_DONE.fetch_add(piece->length);
        if (CANCEL_REQUESTED.load()) return std::unexpected(fatal(tr("Cancelled.")));  // the output is removed
      }
      if (auto ok = out->flush(); !ok) return std::unexpected(flush_error(*out, ok.error()));
      out->finish(placer, entry.mtime, entry.mode, copied);
    }
    if (placer.selection_complete()) return {};
  }
}

// The archive is handled as a single entry. If that entry is not wanted, this succeeds without
// opening the data, and check_matched() decides later whether that is an error.
std::expected<void, CommandError> extract_gzip(const JobOptions& job, const ForeignArchive& archive,
                                               FilePlacer& placer) {
  auto out = create_foreign_output(placer, archive.entries.at(0));
  if (!out) return {};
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
    if (auto ok = out->write(std::span(buffer.data(), *got)); !ok)
      return std::unexpected(wrap_io_error(ok.error(), "Decompressing the file"));
    copied += *got;
    BYTES_DONE.fetch_add(*got);
    if (CANCEL_REQUESTED.load()) return std::unexpected(fatal(tr("Cancelled.")));  // the output is removed
  }
  if (auto ok = out->flush(); !ok) return std::unexpected(flush_error(*out, ok.error()));
  // Time 0 becomes -1 in finish(), so the file keeps the time of its writing. The mode is fixed.
  out->finish(placer, 0, 0644, copied);
  return {};
}

}  // namespace

// With no selection, the job's own names and exclude patterns choose the entries.
CommandOutcome extract_foreign_archive(const JobOptions& job) {
  ExtractConsole console;
  return extract_foreign_archive(job, nullptr, console);
}

CommandOutcome extract_foreign_archive(const JobOptions& job, const EntrySelection* selection,
                                       ExtractConsole& console) {
  const auto started = std::chrono::steady_clock::now();
  auto archive = open_foreign_archive(job.archive_path);
  if (!archive) return std::unexpected(archive.error());
  FilePlacer placer(console, job, selection, kForeignWording);
  // Checked before anything is created, so a destination that exists but is no folder is refused
  // with nothing made.
  if (auto refused = check_destination(placer.destination()); !refused) return std::unexpected(refused.error());
  if (auto made = create_destination(placer.destination()); !made) return std::unexpected(made.error());

  std::uint64_t total = 0;
  // Folders and links are left out because no bytes are copied for them; counting them would keep
  // BYTES_DONE from reaching the total.
  for (const auto& e : archive->entries)
    if (!e.is_dir && !e.is_link && placer.selects(e.name)) total += e.size;
  FILES_DONE.store(0);
  BYTES_DONE.store(0);
  // At least 1, so that a share of the total can be computed even when only empty files or folders
  // are wanted.
  BYTES_TOTAL.store(total == 0 ? 1 : total);

  std::expected<void, CommandError> run;
  switch (archive->kind) {
    case ForeignKind::Zip: run = extract_zip(job, *archive, placer); break;
    case ForeignKind::Tar:
    case ForeignKind::TarGz: run = extract_tar(job, placer); break;
    case ForeignKind::Gzip: run = extract_gzip(job, *archive, placer); break;
    case ForeignKind::None: break;
  }
  // An error skips the folder times and the summary below.
  if (!run) return std::unexpected(run.error());
  placer.keep_folders();
  // Writing a file into a folder changes the folder's time, so the stored times are set after the
  // last file.
  placer.set_folder_times();
  // Asked only at the end, so a run that matched nothing still leaves the destination folder it
  // created.
  if (auto matched = placer.check_matched(); !matched) return std::unexpected(matched.error());
  placer.show_summary(started);
  return console.exit_status();
}

}  // namespace quobra
