#include "archive/entry_decoder.h"

#include <cerrno>

#include <fmt/format.h>

#include "archive/filter_frame_reader.h"
#include "util/crc32.h"
#include "util/display_text.h"

namespace quobra {

namespace {

constexpr std::string_view kMediaContext = "Reading media data";

// The decoders of the content filters plug in here, one per filter kind.
// Until they are part of the build a filtered entry cannot be decoded; its
// parameters are still checked so that a damaged record says so.
IoResult<std::uint64_t> decode_filtered(PayloadFrameReader&, const EntryRecord& record, ByteWriter&, Crc32&) {
  const EntryFilter& filter = *record.filter;
  switch (filter.kind) {
    case 1:
      if (filter.params.size() != 19) return io_fail(IoError::invalid_data("invalid audio parameters"));
      break;
    case 2:
      if (filter.params.size() != 21 || filter.method != 1) return io_fail(IoError::invalid_data("invalid image parameters"));
      break;
    case 3:
      if (filter.method == 1)
        return io_fail(IoError::invalid_data(
            "this office/PDF file was compressed by a quobra 1.2-1.3 test build; extract it with quobra 1.3.1"));
      if (filter.method != 2 || !filter.params.empty())
        return io_fail(IoError::invalid_data("invalid Deflate filter parameters"));
      break;
    default:
      return io_fail(IoError::invalid_data("unknown media filter (archive made by a newer quobra?)"));
  }
  return io_fail(IoError(IoErrorKind::Os, "content filters are not supported yet by this build", ENOTSUP));
}

}  // namespace

std::expected<std::uint32_t, CommandError> extract_entry_data(ByteReader& payload, const EntryRecord& record,
                                                              ByteWriter& destination, std::span<std::uint8_t> buffer) {
  if (!record.filter) {
    Crc32 crc;
    std::uint64_t remaining = record.size;
    while (remaining > 0) {
      std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(remaining, buffer.size()));
      auto got = payload.read(buffer.first(want));
      if (!got) {
        if (got.error().kind() == IoErrorKind::Interrupted) continue;
        return std::unexpected(wrap_io_error(got.error(), "Reading archive"));
      }
      if (*got == 0) return command_fail(CommandErrorKind::Damaged, "Unexpected end of archive (file truncated?).");
      crc.update(buffer.first(*got));
      if (auto put = destination.write_all(buffer.first(*got)); !put)
        return command_fail(CommandErrorKind::Fatal, fmt::format("Write error: {}", put.error().message()));
      remaining -= *got;
    }
    return crc.value();
  }
  PayloadFrameReader frames(payload);
  Crc32 crc;
  auto produced = decode_filtered(frames, record, destination, crc);
  if (!produced) return std::unexpected(wrap_io_error(produced.error(), kMediaContext));
  auto extra = frames.skip_to_end();
  if (!extra) return std::unexpected(wrap_io_error(extra.error(), kMediaContext));
  if (*extra > 0)
    return command_fail(CommandErrorKind::Damaged,
                        fmt::format("Archive is damaged (extra data after '{}').", display_text(record.name)));
  if (*produced != record.size)
    return command_fail(CommandErrorKind::Damaged,
                        fmt::format("Archive is damaged ('{}' has the wrong length).", display_text(record.name)));
  return crc.value();
}

}  // namespace quobra
