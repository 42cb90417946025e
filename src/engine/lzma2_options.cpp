/*
 * Builds the LZMA2 options for the encoder and for its memory estimate, and words liblzma's return
 * codes for error messages.
 */
#include "engine/lzma2_options.h"

#include <fmt/format.h>

namespace quobra {

IoResult<lzma_options_lzma> configure_lzma2(std::uint32_t dictionary, std::uint8_t lc, std::uint8_t lp,
                                            std::uint8_t pb, bool encoding) {
  lzma_options_lzma options{};
  // The preset call returns true on failure.
  if (lzma_lzma_preset(&options, 9)) return io_fail(IoError::other("unsupported LZMA2 preset"));
  options.dict_size = dictionary;
  options.lc = lc;
  options.lp = lp;
  options.pb = pb;
  if (encoding) {
    // Match search settings matter to the encoder alone. 273 is the longest match LZMA can code.
    options.nice_len = 273;
    options.depth = 32;
  }
  return options;
}

std::string lzma_error_text(lzma_ret ret) {
  switch (ret) {
    case LZMA_MEM_ERROR: return "cannot allocate memory";
    case LZMA_MEMLIMIT_ERROR: return "memory usage limit reached";
    case LZMA_FORMAT_ERROR: return "file format not recognized";
    case LZMA_OPTIONS_ERROR: return "invalid or unsupported options";
    case LZMA_DATA_ERROR: return "corrupt xz stream";
    case LZMA_BUF_ERROR: return "no progress is possible";
    case LZMA_PROG_ERROR: return "programming error";
    // Codes without a text keep their number: LZMA_STREAM_END gives "liblzma error 1".
    default: return fmt::format("liblzma error {}", static_cast<int>(ret));
  }
}

}  // namespace quobra
