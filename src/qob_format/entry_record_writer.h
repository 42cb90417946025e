#pragma once
// Writing entry records and the end record into a payload stream (layout in
// archive_format.h); read back by entry_record_reader.h. The caller owns the
// writer and writes each entry's data and CRC after its record.

#include <cstdint>
#include <optional>
#include <string_view>

#include "util/byte_stream.h"

namespace quobra {

// Type byte, u16 name length, name, mtime, mode, and the size when given
// (types 1 and 3). Names over 4096 bytes never reach it. Errors of the
// writer are returned unchanged.
IoResult<void> write_entry_record(ByteWriter& out, std::uint8_t type, std::string_view name, std::uint64_t mtime,
                                  std::uint32_t mode, std::optional<std::uint64_t> size);

// The end record: 0x00 and the entry count.
IoResult<void> write_end_record(ByteWriter& out, std::uint64_t count);

}  // namespace quobra
