#pragma once
// Reading one entry record from a decoded payload (layout in
// archive_format.h), the inverse of entry_record_writer.h. The record comes
// back as a value; the payload is the caller's, left just past the record,
// at the entry's data. Walking a whole archive is qob_archive's EntryWalker.

#include <cstdint>
#include <expected>
#include <variant>

#include "job/command_error.h"
#include "qob_format/archive_format.h"
#include "util/byte_stream.h"

namespace quobra {

struct EndRecord {
  std::uint64_t count = 0;
};

using RecordRead = std::variant<EntryRecord, EndRecord>;

// The next record of the decoded payload. Does not read data or CRC; the
// caller decodes or skips them before asking for the next record. Failures
// are wrapped with "Reading archive".
std::expected<RecordRead, CommandError> read_entry_record(ByteReader& payload);

}  // namespace quobra
