#pragma once
// The two entries of the reconstruction engine. analyze_deflate_stream turns
// one raw Deflate stream into its plain bytes and a reconstruction record;
// recreate_deflate_stream rebuilds the identical compressed bytes from both.
//
// Both run on the caller's thread, share nothing between calls and never
// throw: an internal failure of either becomes an error value of that call
// (AssertionFailure, or OutOfMemory), and nothing is printed.

#include <cstdint>
#include <span>
#include <vector>

#include "tolvane/deflate/deflate_format.h"
#include "tolvane/deflate/deflate_reader.h"
#include "tolvane/plain_text.h"
#include "tolvane/reconstruction_record_format.h"
#include "tolvane/tolvane_error.h"

namespace tolvane {

// More blocks in a row without plain bytes than this are refused by both
// sides (a damaged record could otherwise ask for empty blocks forever).
inline constexpr std::uint32_t kMaxConsecutiveEmptyBlocks = 1024;
// The rebuild gives up once the correction decoder has read this many bytes
// past the end of the corrections (a record made by the analysis never does).
inline constexpr std::uint64_t kMaxCorrectionOverrun = 64;
// The deepest chain search a record may ask for.
inline constexpr std::uint32_t kMaxChainLength = 4096;

// Made fresh by the caller for one stream and dropped after the call.
struct AnalysisState {
  PlainText plain_text;
  std::uint64_t plain_text_limit = 0x20000000;
  bool end_of_stream = false;
  std::uint32_t max_chain_length = kMaxChainLength;
  AnalysisMemoryGate* memory_gate = nullptr;  // none: no bound but the limit

  // The plain bytes of the analysed blocks.
  std::span<const std::uint8_t> plain() const {
    return std::span(plain_text.data).subspan(plain_text.prefix_length);
  }
};

struct AnalysisResult {
  std::vector<std::uint8_t> reconstruction;  // encoded ReconstructionRecord
  std::vector<DeflateTokenBlock> blocks;
  CompressorParameters parameters;
  std::uint64_t consumed = 0;  // input bytes the analysed blocks occupy
};

// input starts at the stream's first bit and may run past its end.
TolvaneResult<AnalysisResult> analyze_deflate_stream(AnalysisState& state, std::span<const std::uint8_t> input);

// The Deflate bytes whose analysis gave this plain text and record. The
// caller checks the result against its own lengths and CRC-32.
TolvaneResult<std::vector<std::uint8_t>> recreate_deflate_stream(std::span<const std::uint8_t> plain,
                                                                  std::span<const std::uint8_t> reconstruction);

// Where a streamed rebuild takes the plain bytes from, in order.
class PlainSource {
 public:
  virtual ~PlainSource() = default;
  // Fills all of `into` with the next bytes; false when they cannot be had
  // (the source keeps the reason; the rebuild then fails).
  virtual bool read(std::span<std::uint8_t> into) = 0;
};

// Where a streamed rebuild puts the rebuilt bytes, in order.
class DeflateSink {
 public:
  virtual ~DeflateSink() = default;
  // False stops the rebuild (the sink keeps the reason).
  virtual bool write(std::span<const std::uint8_t> bytes) = 0;
};

// The same rebuild over a plain text of `plain_size` bytes that is read a
// window at a time and never held whole; the rebuilt bytes go to `out` as
// blocks are done. Holds about kWindowHistory + kWindowLookahead + one read
// piece of plain text, one block's tokens and one block's output. Returns
// the number of bytes written.
TolvaneResult<std::uint64_t> recreate_deflate_stream(PlainSource& plain, std::uint64_t plain_size,
                                                     std::span<const std::uint8_t> reconstruction, DeflateSink& out);

// Whether a record's parameters keep the rebuild's work bounded.
bool parameters_are_bounded(const CompressorParameters& parameters);

}  // namespace tolvane
