#pragma once
// LZMA2 filter options exactly as the block stream uses them: preset 9, then
// the block's dictionary, lc, lp and pb; when encoding also nice length 273
// and depth 32.

#include <lzma.h>

#include <string>

#include "util/io_error.h"

namespace quobra {

IoResult<lzma_options_lzma> configure_lzma2(std::uint32_t dictionary, std::uint8_t lc, std::uint8_t lp,
                                            std::uint8_t pb, bool encoding);

std::string lzma_error_text(lzma_ret ret);

}  // namespace quobra
