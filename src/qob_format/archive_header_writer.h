#pragma once
// Writing a native archive's header (layout in archive_format.h); its
// reader is archive_header_reader.h. A plain function: the caller builds the
// header value within the limits and owns the bytes it gets back.

#include <cstdint>
#include <vector>

#include "qob_format/archive_format.h"

namespace quobra {

// The complete header bytes. Does not check limits; its builders do.
std::vector<std::uint8_t> encode_archive_header(const ArchiveHeader& header);

}  // namespace quobra
