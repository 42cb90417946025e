#pragma once
// Single gzip files and the gzip layer of TAR.GZ: the decoder of a stream of
// one or more members (each trailer's CRC-32 and length checked by zlib) and
// the one-entry listing of a GZIP file.

#include <expected>
#include <memory>
#include <string_view>
#include <vector>

#include "foreign/foreign_archive.h"
#include "foreign/foreign_file.h"
#include "job/command_error.h"

namespace quobra {

// A decoder of the gzip members read from `source`, which it owns, their
// data one after another as gzip gives it. Damaged data in any member, a
// trailer mismatch, an early end and anything after a member that is
// neither another member nor zero bytes to the end are read errors.
std::unique_ptr<ByteReader> open_gzip_reader(std::unique_ptr<ByteReader> source);

// The one entry of a GZIP file: the name stored in the member header (its
// last path component) or the archive's name without ".gz", the size from the
// trailer at the file's end (modulo 2^32; of several members the last one's,
// as only decoding them all would tell the sum). `path` is the archive's
// path.
std::expected<std::vector<ForeignEntry>, CommandError> list_gzip_archive(ForeignFile& file, std::string_view path);

}  // namespace quobra
