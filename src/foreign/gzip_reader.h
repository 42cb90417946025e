#pragma once
// Single gzip files and the gzip layer of TAR.GZ: the decoder of the first
// member (its trailer's CRC-32 and length checked by zlib) and the one-entry
// listing of a GZIP file.

#include <expected>
#include <memory>
#include <string_view>
#include <vector>

#include "foreign/foreign_archive.h"
#include "foreign/foreign_file.h"
#include "job/command_error.h"

namespace quobra {

// A decoder of the first gzip member read from `source`, which it owns.
// Damaged data, a trailer mismatch and an early end are read errors; after
// the first member it reports the end and decodes nothing more.
std::unique_ptr<ByteReader> open_gzip_reader(std::unique_ptr<ByteReader> source);

// The one entry of a GZIP file: the name stored in the member header (its
// last path component) or the archive's name without ".gz", the size from the
// trailer (modulo 2^32). `path` is the archive's path.
std::expected<std::vector<ForeignEntry>, CommandError> list_gzip_archive(ForeignFile& file, std::string_view path);

}  // namespace quobra
