/*
 * Lists a ZIP, GZIP, TAR or TAR.GZ file into one ForeignArchive, and words the labels and errors
 * for that work. The kind is detected first, then the file is opened, optionally wrapped so that
 * its reads move the shared progress counters, and handed to the lister for that kind. The first
 * failure is returned in place of a listing.
 */
#include "foreign/foreign_archive.h"

#include <sys/stat.h>

#include <algorithm>
#include <memory>

#include "foreign/foreign_file.h"
#include "foreign/gzip_reader.h"
#include "foreign/tar_reader.h"
#include "foreign/zip_reader.h"
#include "i18n/translate.h"
#include "util/display_text.h"
#include "util/progress_state.h"

namespace quobra {

std::string_view special_kind_label(SpecialKind kind) {
  switch (kind) {
    case SpecialKind::HardLink: return "Hard link";
    case SpecialKind::SymbolicLink: return "Symbolic link";
    case SpecialKind::CharacterDevice: return "Character device";
    case SpecialKind::BlockDevice: return "Block device";
    case SpecialKind::Fifo: return "FIFO";
    case SpecialKind::None: break;
  }
  return {};
}

CommandError foreign_open_error(IoError error) { return wrap_io_error(std::move(error), "Opening the archive"); }
CommandError foreign_reading_error(IoError error) { return wrap_io_error(std::move(error), "Reading the archive"); }

CommandError listing_too_large_error(std::string_view shown_path) {
  return {CommandErrorKind::Damaged,
          tr("'{}' holds more than 256 MiB of names and records: it is damaged or made to exhaust memory, and is "
             "not opened.",
             terminal_safe_text(shown_path))};
}

namespace {

// The archive file as the listing reads it, every byte read counted in
// BYTES_DONE.
class CountedForeignFile final : public ForeignFile {
 public:
  explicit CountedForeignFile(std::unique_ptr<ForeignFile> file) : file_(std::move(file)) {}
  IoResult<std::uint64_t> size() override { return file_->size(); }
  IoResult<std::size_t> read_at(std::uint64_t offset, std::span<std::uint8_t> out) override {
    auto got = file_->read_at(offset, out);
    // Adds what was really read, which may be less than out.size(); a failed read adds nothing.
    if (got) BYTES_DONE.fetch_add(*got, std::memory_order_relaxed);
    return got;
  }

 private:
  std::unique_ptr<ForeignFile> file_;
};

}  // namespace

std::expected<ForeignArchive, CommandError> open_foreign_archive(std::string_view path, ListingProgress progress) {
  const ForeignKind kind = detect_foreign_kind(path);
  if (kind == ForeignKind::None)
    return std::unexpected(CommandError{
        CommandErrorKind::Damaged,
        tr("'{}' is not an archive Oxtel can open (it reads .qob, ZIP, TAR, TAR.GZ and GZIP).", display_text(path))});
  ForeignArchive archive;
  archive.kind = kind;
  struct stat st;
  // A failed stat is not an error here: archive_size stays 0, and the open below decides whether
  // the file can be used.
  if (::stat(std::string(path).c_str(), &st) == 0) archive.archive_size = static_cast<std::uint64_t>(st.st_size);

  auto opened = PosixForeignFile::open(path);
  if (!opened) return std::unexpected(foreign_open_error(opened.error()));
  std::unique_ptr<ForeignFile> file = std::move(*opened);
  const bool counted = progress == ListingProgress::Counted;
  // An empty file or an unknown size gives a total of 1, so the total is never 0.
  const std::uint64_t total = std::max<std::uint64_t>(archive.archive_size, 1);
  if (counted) {
    // The old count is cleared before the new total is set, so a count left from earlier work is
    // not measured against this file.
    BYTES_DONE.store(0);
    BYTES_TOTAL.store(total);
    // Wrapped beneath any decompression, so a TAR.GZ counts compressed bytes, the same unit as the
    // total.
    file = std::make_unique<CountedForeignFile>(std::move(file));
  }
  std::expected<std::vector<ForeignEntry>, CommandError> entries;
  switch (kind) {
    case ForeignKind::Zip: entries = list_zip_archive(*file, path, &archive.index_offset); break;
    case ForeignKind::Gzip: entries = list_gzip_archive(*file, path); break;
    case ForeignKind::Tar:
    case ForeignKind::TarGz: {
      // The TAR source takes ownership, so file is null from here on; the ZIP and GZIP cases only
      // lend it.
      TarStreamReader reader(open_tar_source(std::move(file), kind == ForeignKind::TarGz));
      entries = list_tar_stream(reader, path);
      break;
    }
    case ForeignKind::None: break;
  }
  // On failure BYTES_DONE stays where reading stopped.
  if (!entries) return std::unexpected(entries.error());
  archive.entries = std::move(*entries);
  // A ZIP's index or a GZIP's trailer is all that was read: the file is done.
  if (counted) BYTES_DONE.store(total);
  return archive;
}

}  // namespace quobra
