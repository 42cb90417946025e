#pragma once
// Token-exact reader of one raw Deflate stream. It accepts only what the
// writer can rebuild bit for bit: exactly complete Huffman codes, zero
// padding, and length 258 only as symbol 285.

#include <cstdint>
#include <span>
#include <vector>

#include "tolvane/deflate/deflate_format.h"
#include "tolvane/plain_text.h"
#include "tolvane/tolvane_error.h"

namespace tolvane {

inline constexpr std::uint64_t kDefaultPlainTextLimit = 0x20000000;

struct DeflateReadResult {
  std::vector<DeflateTokenBlock> blocks;
  std::uint64_t consumed = 0;  // input bytes the returned blocks occupy
};

// Reads blocks until the one with its last bit set; bytes after it are not
// consumed. Appends the plain bytes to plain.data. A ShortRead or
// PlainTextLimit after at least one complete block ends reading successfully
// with the complete blocks (consumed then excludes a byte shared with the
// broken block); plain.data is cut back to the complete blocks on any error.
// end_of_stream is set once the last block was read.
TolvaneResult<DeflateReadResult> read_deflate_blocks(PlainText& plain, std::span<const std::uint8_t> input,
                                                     std::uint64_t plain_text_limit, bool& end_of_stream);

}  // namespace tolvane
