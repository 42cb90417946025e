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

// Asked by the reader whenever what it holds for the stream (plain text
// and tokens, in bytes) passes what it was allowed. Returns the new
// allowance, more than `held`; 0 abandons the stream, whose analysis then
// fails with OutOfMemory. Called on the analysing thread.
class AnalysisMemoryGate {
 public:
  virtual ~AnalysisMemoryGate() = default;
  virtual std::uint64_t allow(std::uint64_t held) = 0;
};


struct DeflateReadResult {
  std::vector<DeflateTokenBlock> blocks;
  std::uint64_t consumed = 0;  // input bytes the returned blocks occupy
};

// Reads blocks until the one with its last bit set; bytes after it are not
// consumed. Appends the plain bytes to plain.data. A ShortRead or
// PlainTextLimit after at least one complete block ends reading successfully
// with the complete blocks (consumed then excludes a byte shared with the
// broken block); plain.data is cut back to the complete blocks on any error.
// end_of_stream is set once the last block was read. With a gate, the
// reader asks it before holding more than it allows (see above).
TolvaneResult<DeflateReadResult> read_deflate_blocks(PlainText& plain, std::span<const std::uint8_t> input,
                                                     std::uint64_t plain_text_limit, bool& end_of_stream,
                                                     AnalysisMemoryGate* gate = nullptr);

}  // namespace tolvane
