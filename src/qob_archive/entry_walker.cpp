/*
 * Steps through archive records and reads past file data, keeping the payload positioned at a
 * record's start for next().
 */
#include "qob_archive/entry_walker.h"

#include <variant>

#include <fmt/format.h>

#include "media/filter_frame_reader.h"
#include "qob_format/entry_record_reader.h"
#include "util/display_text.h"

namespace quobra {

std::expected<const EntryRecord*, CommandError> EntryWalker::next() {
  auto read = read_archive_record(reader_);
  if (!read) return std::unexpected(read.error());
  if (auto* end = std::get_if<EndRecord>(&*read)) {
    end_count_ = end->count;
    return nullptr;
  }
  record_ = std::move(std::get<EntryRecord>(*read));
  return &record_;
}

std::expected<SkippedData, CommandError> EntryWalker::skip_data_unchecked() {
  SkippedData skipped;
  // Filtered data is read frame by frame to its end, without using the record's size.
  if (record_.filter) {
    FilterFrameReader frames(reader_.payload());
    if (auto drained = frames.skip_to_end(); !drained)
      return std::unexpected(wrap_io_error(drained.error(), "Reading archive"));
  } else {
    auto crc = skip_data_with_crc(reader_, record_.size, buffer_);
    if (!crc) return std::unexpected(crc.error());
    skipped.data_crc = *crc;
  }
  // Read even when there is nothing to compare it with; otherwise the next record would be read
  // four bytes too early.
  auto stored = read_stored_crc();
  if (!stored) return std::unexpected(stored.error());
  skipped.stored_crc = *stored;
  return skipped;
}

std::expected<void, CommandError> EntryWalker::skip_data() {
  auto skipped = skip_data_unchecked();
  if (!skipped) return std::unexpected(skipped.error());
  // A filtered file has no data_crc, so mismatched() is false and it passes here.
  if (skipped->mismatched())
    return fail_damaged(fmt::format("CRC mismatch in '{}': archive is damaged.", terminal_safe_text(record_.name)));
  return {};
}

}  // namespace quobra
