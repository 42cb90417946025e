#pragma once

#include <cstdint>
#include <vector>

#include "qob_format/archive_format.h"

namespace quobra {

// The complete header bytes. Does not check limits; its builders do.
std::vector<std::uint8_t> encode_archive_header(const ArchiveHeader& header);

}  // namespace quobra
