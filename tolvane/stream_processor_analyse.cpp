/*
 * Reads a raw Deflate stream into blocks and plain text, estimates from both which compressor
 * settings made it, and encodes the chosen settings with their corrections as the reconstruction
 * record. The plain text stays in the caller's state and the blocks in the result; each later step
 * reads both, so reading must come first. The exported entry wraps the work in guard_engine_call.
 */
#include <fmt/format.h>

#include "tolvane/deflate/deflate_reader.h"
#include "tolvane/estimator/compression_level_estimator.h"
#include "tolvane/estimator/parameter_trial.h"
#include "tolvane/stream_processor.h"

namespace tolvane {

namespace {

// Shorter streams keep the first estimate without a trial: their records are
// pinned by the committed format fixtures.
constexpr std::size_t kMinPlainBytesForSecondEstimate = 8192;

TolvaneResult<AnalysisResult> analyze_unguarded(AnalysisState& state, std::span<const std::uint8_t> input) {
  auto read = read_deflate_blocks(state.plain_text, input, state.plain_text_limit, state.end_of_stream, state.memory_gate);
  if (!read) return tolvane_fail(std::move(read.error()));
  AnalysisResult result;
  result.consumed = read->consumed;
  result.blocks = std::move(read->blocks);

  // A stored block is empty without bytes, another without tokens, and a block with content
  // restarts the count: 1024 empty ones in a row pass, the 1025th fails.
  std::uint32_t empty_in_a_row = 0;
  for (const auto& b : result.blocks) {
    std::size_t n = b.kind == DeflateBlockKind::Stored ? b.stored_bytes.size() : b.tokens.size();
    empty_in_a_row = n == 0 ? empty_in_a_row + 1 : 0;
    if (empty_in_a_row > kMaxConsecutiveEmptyBlocks) {
      return tolvane_fail(new_located_error(ReconstructionErrorCode::AnalyzeFailed, "too many empty blocks in a row"));
    }
  }

  auto params = estimate_compressor_params(result.blocks, state.plain_text);
  if (!params) {
    params.error().add_location();
    return tolvane_fail(std::move(params.error()));
  }
  if (params->max_chain > state.max_chain_length) {
    return tolvane_fail(TolvaneError(ReconstructionErrorCode::NoCompressionCandidates,
                                     fmt::format("max_chain {} is larger than configured max_chain_length {}",
                                                 params->max_chain, state.max_chain_length)));
  }
  std::vector<CompressorParameters> alternatives;
  if (state.plain().size() >= kMinPlainBytesForSecondEstimate) {
    alternatives = estimate_alternatives(result.blocks, state.plain_text, *params);
    // An alternative over the chain limit is merely dropped, whereas a first estimate over it has
    // already failed the analysis.
    std::erase_if(alternatives, [&](const auto& p) { return p.max_chain > state.max_chain_length; });
  }
  // For a short text the list is empty, but the call is still needed, as it supplies the
  // corrections.
  auto chosen = choose_parameters(*params, alternatives, result.blocks, state.plain_text);
  if (!chosen) return tolvane_fail(std::move(chosen.error()));
  result.parameters = chosen->parameters;
  result.reconstruction = encode_reconstruction_record(result.parameters, chosen->corrections);
  return result;
}

}  // namespace

TolvaneResult<AnalysisResult> analyze_deflate_stream(AnalysisState& state, std::span<const std::uint8_t> input) {
  return guard_engine_call<AnalysisResult>([&] { return analyze_unguarded(state, input); });
}

}  // namespace tolvane
