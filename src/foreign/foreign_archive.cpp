#include "foreign/foreign_archive.h"

#include <sys/stat.h>

#include "foreign/foreign_file.h"
#include "foreign/gzip_reader.h"
#include "foreign/tar_reader.h"
#include "foreign/zip_reader.h"
#include "i18n/translate.h"
#include "util/display_text.h"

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

std::expected<ForeignArchive, CommandError> open_foreign_archive(std::string_view path) {
  const ForeignKind kind = detect_foreign_kind(path);
  if (kind == ForeignKind::None)
    return std::unexpected(CommandError{
        CommandErrorKind::Damaged,
        tr("'{}' is not an archive Oxtel can open (it reads .qob, ZIP, TAR, TAR.GZ and GZIP).", display_text(path))});
  ForeignArchive archive;
  archive.kind = kind;
  struct stat st;
  if (::stat(std::string(path).c_str(), &st) == 0) archive.archive_size = static_cast<std::uint64_t>(st.st_size);

  auto file = PosixForeignFile::open(path);
  if (!file) return std::unexpected(foreign_open_error(file.error()));
  std::expected<std::vector<ForeignEntry>, CommandError> entries;
  switch (kind) {
    case ForeignKind::Zip: entries = list_zip_archive(**file, path, &archive.index_offset); break;
    case ForeignKind::Gzip: entries = list_gzip_archive(**file, path); break;
    case ForeignKind::Tar:
    case ForeignKind::TarGz: {
      TarStreamReader reader(open_tar_source(std::move(*file), kind == ForeignKind::TarGz));
      entries = list_tar_stream(reader, path);
      break;
    }
    case ForeignKind::None: break;
  }
  if (!entries) return std::unexpected(entries.error());
  archive.entries = std::move(*entries);
  return archive;
}

}  // namespace quobra
