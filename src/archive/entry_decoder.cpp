/*
 * Decodes the data of one record by one of two paths. A plain record is copied piece by piece from
 * the payload with its CRC-32 kept along the way. A filtered one is read through frames, decoded
 * by the kind of its filter and written through an EntryOutputWriter, which keeps the CRC-32.
 * Errors on the way come back as a CommandError with the step's context.
 */
#include "qob_archive/entry_decoder.h"

#include <cerrno>

#include <fmt/format.h>

#include "media/entry_output.h"
#include "media/filter_frame_reader.h"
#include "media/media_stream_reader.h"
#include "recomp/recomp_reader.h"
#include "util/crc32.h"
#include "util/display_text.h"

namespace quobra {

namespace {

constexpr std::string_view kMediaContext = "Reading media data";

IoResult<void> decode_recomp_entry(FilterFrameReader& frames, const EntryFilter& filter, std::uint64_t size,
                                   EntryOutputWriter& out) {
  // The old method is tested first to get its own message; the test below would report it as bad
  // parameters.
  if (filter.method == kMethodRecompOld)
    return io_fail(IoError::invalid_data(
        "this office/PDF file was compressed by a quobra 1.2-1.3 test build; extract it with quobra 1.3.1"));
  if (filter.method != kMethodRecomp || !filter.params.empty())
    return io_fail(IoError::invalid_data("invalid Deflate filter parameters"));
  return decode_recomp_container(frames, out, size);
}

std::expected<std::uint32_t, CommandError> decode_filtered(ByteReader& payload, const EntryRecord& record,
                                                           ByteWriter& destination) {
  // The caller has checked that the record has a filter.
  const EntryFilter& filter = *record.filter;
  FilterFrameReader frames(payload);
  EntryOutputWriter out(&destination);
  // The name comes from the archive and ends up in messages, so it is made fit for a terminal
  // first.
  const std::string name = terminal_safe_text(record.name);
  switch (filter.kind) {
    case kFilterKindAudio:
    case kFilterKindImage: {
      const FilterHeader header{filter.kind, filter.method, filter.params};
      if (auto done = decode_media_entry(frames, header, record.size, name, out); !done)
        return std::unexpected(done.error());
      return out.crc32();
    }
    case kFilterKindDeflate:
      if (auto done = decode_recomp_entry(frames, filter, record.size, out); !done)
        return std::unexpected(wrap_io_error(done.error(), kMediaContext));
      break;
    default:
      return std::unexpected(wrap_io_error(
          IoError::invalid_data("unknown media filter (archive made by a newer quobra?)"), kMediaContext));
  }
  // Reached only by the Deflate kind. It checks that the frames end where the entry does, which
  // finds extra data behind a complete container.
  if (auto done = finish_filtered_entry(frames, out, record.size, name); !done) return std::unexpected(done.error());
  return out.crc32();
}

}  // namespace

std::expected<std::uint32_t, CommandError> extract_entry_data(ByteReader& payload, const EntryRecord& record,
                                                              ByteWriter& destination, std::span<std::uint8_t> buffer) {
  if (!record.filter) {
    Crc32 crc;
    std::uint64_t remaining = record.size;
    while (remaining > 0) {
      // Other data follows in the payload, so no read may go past this entry. With 300,000 bytes
      // left and a 262,144-byte buffer, the reads ask for at most 262,144 and then 37,856. An
      // empty buffer would ask for 0 and look like a truncated archive.
      std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(remaining, buffer.size()));
      auto got = payload.read(buffer.first(want));
      if (!got) {
        // Nothing was consumed, so the same read is tried again.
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
  return decode_filtered(payload, record, destination);
}

}  // namespace quobra
