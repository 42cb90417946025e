#pragma once
// Reading ZIP files: the listing from the central directory (Zip64 included)
// and a reader over one entry's data for the Stored and Deflate methods.

#include <cstdint>
#include <expected>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "foreign/foreign_archive.h"
#include "foreign/foreign_file.h"
#include "job/command_error.h"

namespace quobra {

// Lists a ZIP file from its central directory. `path` is used only in
// messages. Reads at most the last 66,020 bytes and the directory (at most
// 256 MiB); a damaged record ends the listing silently. `directory_offset`,
// when given, receives where the central directory starts.
std::expected<std::vector<ForeignEntry>, CommandError> list_zip_archive(ForeignFile& file, std::string_view path,
                                                                     std::uint64_t* directory_offset = nullptr);

// Reads the entry's local header and returns where its data starts. Damaged
// when the signature is missing, or when the header disagrees with the
// central directory: another name or method, or (without a data descriptor)
// another CRC-32 or sizes. Messages name the entry by its central name.
std::expected<std::uint64_t, CommandError> check_zip_local_header(ForeignFile& file, const ForeignEntry& entry);

// Damaged when an entry's local header and data overlap another entry's or
// run into the central directory, or when a local header lies at or past the
// directory: such a file would expand the same bytes more than once. Reads
// every local header; entries are checked before any of them is written.
std::expected<void, CommandError> check_zip_layout(ForeignFile& file, const std::vector<ForeignEntry>& entries,
                                                   std::uint64_t directory_offset);

// A reader of one listed entry's uncompressed bytes (at most its size for
// Stored, the inflation of at most its packed size for Deflate). The file
// must outlive the reader. Encrypted entries and other methods are refused
// here, not at listing time, and so is a local header that disagrees with
// the central directory. The caller checks the CRC-32.
std::expected<std::unique_ptr<ByteReader>, CommandError> open_zip_entry_reader(ForeignFile& file,
                                                                             const ForeignEntry& entry);

// A name as stored: UTF-8 when flag bit 11 is set or the bytes are valid
// UTF-8 (invalid sequences become U+FFFD), else CP437.
std::string decode_zip_name(std::span<const std::uint8_t> bytes, std::uint16_t flags);

// An MS-DOS date and time taken as UTC; 0 for a month outside 1..12 or day 0.
std::int64_t dos_time_to_unix(std::uint16_t time, std::uint16_t date);

// "Stored", "Deflate", ... "Compressed" for numbers without a name of their own.
std::string_view zip_method_label(std::uint16_t method);

// Days from 1970-01-01 to a proleptic Gregorian date.
std::int64_t days_from_civil(std::int64_t year, unsigned month, unsigned day);

}  // namespace quobra
