#pragma once
// Turns the stored data of one file record back into the file's bytes and
// hands them to a destination, counting them and computing their CRC-32.
// The single decoding procedure of extraction, testing and printing. Stops
// after the data; the caller reads and compares the stored CRC-32.

#include <cstdint>
#include <expected>
#include <span>

#include "job/command_error.h"
#include "qob_format/archive_format.h"
#include "util/byte_stream.h"

namespace quobra {

// Produces exactly record.size bytes into destination and returns their
// CRC-32. buffer is the caller's 262,144-byte read buffer.
std::expected<std::uint32_t, CommandError> extract_entry_data(ByteReader& payload, const EntryRecord& record,
                                                              ByteWriter& destination, std::span<std::uint8_t> buffer);

}  // namespace quobra
