/*
 * Reads the header of the next record from the payload and checks each field before it is used. An
 * end record gives its count, a folder stops after the mode, and a file goes on to its size and
 * perhaps a filter. On success with a file the payload stands at the first byte of its data, which
 * the caller must consume before the next call.
 */
#include "qob_format/entry_record_reader.h"

#include "util/le_bytes.h"
#include "util/utf8_check.h"

namespace quobra {

namespace {
constexpr std::string_view kContext = "Reading archive";

// Reads a little-endian integer of the size of T; a payload that ends inside it is reported as an
// unexpected end.
template <class T>
std::expected<T, CommandError> read_int(ByteReader& in) {
  std::uint8_t bytes[sizeof(T)];
  if (auto got = in.read_exact(bytes); !got) return std::unexpected(wrap_io_error(got.error(), kContext));
  return get_le<T>(bytes);
}
}  // namespace

std::expected<RecordRead, CommandError> read_entry_record(ByteReader& payload) {
  auto type = read_int<std::uint8_t>(payload);
  if (!type) return std::unexpected(type.error());
  if (*type == kRecordEnd) {
    auto count = read_int<std::uint64_t>(payload);
    if (!count) return std::unexpected(count.error());
    return EndRecord{*count};
  }
  // The end type was handled above, so what passes here is a folder, a plain file or a filtered
  // file.
  if (*type > kRecordFiltered) return command_fail(CommandErrorKind::Damaged, "Archive is damaged (unknown record type).");
  auto name_length = read_int<std::uint16_t>(payload);
  if (!name_length) return std::unexpected(name_length.error());
  // Checked before the name is given its memory and read.
  if (*name_length > kMaxNameLength) return command_fail(CommandErrorKind::Damaged, "Archive is damaged (bad name length).");
  EntryRecord record;
  record.name.resize(*name_length);
  if (auto got = payload.read_exact({reinterpret_cast<std::uint8_t*>(record.name.data()), record.name.size()}); !got)
    return std::unexpected(wrap_io_error(got.error(), kContext));
  if (!is_valid_utf8(record.name))
    return command_fail(CommandErrorKind::Damaged, "Archive is damaged (invalid file name encoding).");
  auto mtime = read_int<std::uint64_t>(payload);
  if (!mtime) return std::unexpected(mtime.error());
  auto mode = read_int<std::uint32_t>(payload);
  if (!mode) return std::unexpected(mode.error());
  record.mtime = *mtime;
  record.mode = *mode;
  if (*type == kRecordFolder) {
    record.is_folder = true;
    return record;
  }
  auto size = read_int<std::uint64_t>(payload);
  if (!size) return std::unexpected(size.error());
  record.size = *size;
  if (*type == kRecordFiltered) {
    std::uint8_t h[3];
    if (auto got = payload.read_exact(h); !got) return std::unexpected(wrap_io_error(got.error(), kContext));
    // The third byte is the number of parameter bytes, 0 to 255, so the vector already has the
    // length the next read must fill.
    EntryFilter filter{h[0], h[1], std::vector<std::uint8_t>(h[2])};
    if (auto got = payload.read_exact(filter.params); !got) return std::unexpected(wrap_io_error(got.error(), kContext));
    record.filter = std::move(filter);
  }
  return record;
}

}  // namespace quobra
