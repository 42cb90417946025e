#pragma once
// Which kind of Deflate container a file is, from its first bytes, and where
// raw Deflate streams may start inside it.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "media/source_file.h"
#include "recomp/recomp_format.h"

namespace quobra {

// For a size from 1,024 to 536,870,912 bytes reads the first 8 bytes and
// seeks back to 0; any other size, any I/O failure or unknown bytes give
// None. Never fails.
RecompSource detect_recomp_container(SourceFile& file, std::uint64_t file_size);

// Byte offsets where a raw Deflate stream may start, in the order found:
// after every local ZIP header of method 8, after every "stream" keyword
// followed by a zlib header without a preset dictionary, or after the gzip
// member header at the start of `bytes`.
std::vector<std::uint64_t> find_deflate_streams(std::span<const std::uint8_t> bytes, RecompSource source);

// The start of the Deflate data of a gzip member whose header begins at
// the first byte, when the header is complete and something follows it.
std::optional<std::uint64_t> gzip_member_start(std::span<const std::uint8_t> bytes);

}  // namespace quobra
