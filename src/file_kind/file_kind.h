#pragma once
// What a file is by its first bytes: a native archive, a package or one of
// the sound banks, each told by the signature in its own format's header.
// Everything else (foreign archives included) is Other; telling those apart
// is the foreign readers' job.

#include <cstdint>
#include <span>
#include <string>

namespace quobra {

enum class FileKind : std::uint8_t { NativeArchive, Package, SoundBank, Other };

// `head`: the file's first bytes (8 are enough); fewer than 8 give Other.
FileKind sniff_file_kind(std::span<const std::uint8_t> head);

// The kind of the file at `path`; Other when it is not a regular file or
// cannot be read 8 bytes far. A named pipe is never waited on.
FileKind sniff_file(const std::string& path);

}  // namespace quobra
