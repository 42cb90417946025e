#include <fmt/format.h>

#include "tolvane/cabac_codec.h"
#include "tolvane/deflate/deflate_reader.h"
#include "tolvane/estimator/compression_level_estimator.h"
#include "tolvane/stream_processor.h"
#include "tolvane/token_predictor.h"

namespace tolvane {

namespace {

// Shorter streams keep the first estimate only: their records are pinned by
// the committed format fixtures, and a second prediction pass gains little
// there in absolute bytes.
constexpr std::size_t kMinPlainBytesForSecondEstimate = 8192;

// Codes the blocks' deviations from what parameters predict.
TolvaneResult<std::vector<std::uint8_t>> encode_corrections(const CompressorParameters& parameters,
                                                            const std::vector<DeflateTokenBlock>& blocks,
                                                            const PlainText& text) {
  TokenPredictor predictor(parameters);
  CorrectionEncoder encoder;
  TolvaneInput input{&text, text.prefix_length};
  for (std::size_t i = 0; i < blocks.size(); ++i) {
    const bool last = i + 1 == blocks.size();
    auto step = predictor.predict_and_encode_stream(blocks[i], encoder, input, last);
    if (!step) return tolvane_fail(std::move(step.error()));
    encoder.push(CorrectionContext::BlocksEndFlip, last != input.at_end() ? 1 : 0);
  }
  if (input.remaining() != 0) internal_failure("assertion failed: input.remaining() == 0");
  encoder.finish();
  return encoder.take_output();
}

TolvaneResult<AnalysisResult> analyze_unguarded(AnalysisState& state, std::span<const std::uint8_t> input) {
  auto read = read_deflate_blocks(state.plain_text, input, state.plain_text_limit, state.end_of_stream);
  if (!read) return tolvane_fail(std::move(read.error()));
  AnalysisResult result;
  result.consumed = read->consumed;
  result.blocks = std::move(read->blocks);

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
  auto corrections = encode_corrections(*params, result.blocks, state.plain_text);
  std::optional<CompressorParameters> alternative;
  if (state.plain().size() >= kMinPlainBytesForSecondEstimate) {
    alternative = estimate_insert_all_alternative(result.blocks, state.plain_text, *params);
  }
  if (alternative && alternative->max_chain <= state.max_chain_length) {
    auto other = encode_corrections(*alternative, result.blocks, state.plain_text);
    // Keep whichever record is smaller; the first estimate wins ties.
    if (other && (!corrections || encode_reconstruction_record(*alternative, *other).size() <
                                      encode_reconstruction_record(*params, *corrections).size())) {
      params = *alternative;
      corrections = std::move(other);
    }
  }
  if (!corrections) return tolvane_fail(std::move(corrections.error()));
  result.parameters = *params;
  result.reconstruction = encode_reconstruction_record(result.parameters, *corrections);
  return result;
}

}  // namespace

TolvaneResult<AnalysisResult> analyze_deflate_stream(AnalysisState& state, std::span<const std::uint8_t> input) {
  return guard_engine_call<AnalysisResult>([&] { return analyze_unguarded(state, input); });
}

}  // namespace tolvane
