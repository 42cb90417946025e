/*
 * Codes a stream's blocks as corrections against a parameter set and keeps the set with the
 * smallest record. Both public functions go through encode_prefix, which builds a new predictor
 * and encoder for each run, so trials share no coding state. choose_parameters runs the estimate
 * first and then the alternatives over the same leading blocks. When those blocks are the whole
 * stream, the trial output is returned as it is; otherwise the winner is coded again in full.
 */
#include "tolvane/estimator/parameter_trial.h"

#include "tolvane/cabac_codec.h"
#include "tolvane/token_predictor.h"

namespace tolvane {

namespace {

// How much plain text the alternatives are judged on: enough for the level's
// habits to show, small enough that a trial costs a fraction of the analysis.
constexpr std::size_t kTrialPlainBytes = 256 << 10;

TolvaneResult<std::vector<std::uint8_t>> encode_prefix(const CompressorParameters& parameters,
                                                       const std::vector<DeflateTokenBlock>& blocks,
                                                       std::size_t block_count, const PlainText& text) {
  TokenPredictor predictor(parameters);
  CorrectionEncoder encoder;
  TolvaneInput input{&text, text.prefix_length};
  for (std::size_t i = 0; i < block_count; ++i) {
    // Compared with the full block count, not block_count, so the end of a mere prefix is not
    // taken for the end of the stream.
    const bool last = i + 1 == blocks.size();
    auto step = predictor.predict_and_encode_stream(blocks[i], encoder, input, last);
    if (!step) return tolvane_fail(std::move(step.error()));
    encoder.push(CorrectionContext::BlocksEndFlip, last != input.at_end() ? 1 : 0);
  }
  if (block_count == blocks.size() && input.remaining() != 0) {
    internal_failure("assertion failed: input.remaining() == 0");
  }
  encoder.finish();
  return encoder.take_output();
}

// The parameters count too, so an alternative must save more in corrections than it adds in
// parameters.
std::size_t record_size(const CompressorParameters& parameters, const std::vector<std::uint8_t>& corrections) {
  return encode_reconstruction_record(parameters, corrections).size();
}

// The number of leading blocks that hold about kTrialPlainBytes of plain text.
std::size_t trial_block_count(const std::vector<DeflateTokenBlock>& blocks) {
  std::size_t plain = 0, count = 0;
  for (const auto& b : blocks) {
    // Tested before a block is added, so whole blocks are taken and the limit may be overshot:
    // blocks of 200 KiB each give 2, as 200 is still below 256 and 400 is not.
    if (plain >= kTrialPlainBytes) break;
    ++count;
    if (b.kind == DeflateBlockKind::Stored) {
      plain += b.stored_bytes.size();
    } else {
      for (const auto& t : b.tokens) plain += t.is_reference ? t.reference.length() : 1;
    }
  }
  return count;
}

}  // namespace

TolvaneResult<std::vector<std::uint8_t>> encode_corrections(const CompressorParameters& parameters,
                                                            const std::vector<DeflateTokenBlock>& blocks,
                                                            const PlainText& text) {
  return encode_prefix(parameters, blocks, blocks.size(), text);
}

TolvaneResult<ChosenParameters> choose_parameters(const CompressorParameters& estimate,
                                                  const std::vector<CompressorParameters>& alternatives,
                                                  const std::vector<DeflateTokenBlock>& blocks,
                                                  const PlainText& text) {
  // With nothing to compare, the single run covers the stream at once instead of coding it twice.
  const std::size_t count = alternatives.empty() ? blocks.size() : trial_block_count(blocks);
  const bool whole = count == blocks.size();
  auto first = encode_prefix(estimate, blocks, count, text);
  const CompressorParameters* best = &estimate;
  std::vector<std::uint8_t> best_corrections;
  // A failed estimate does not end the trial: the first alternative that can be coded takes its
  // place.
  bool have_best = first.has_value();
  if (have_best) best_corrections = std::move(*first);
  for (const auto& alternative : alternatives) {
    auto other = encode_prefix(alternative, blocks, count, text);
    if (!other) continue;
    if (!have_best || record_size(alternative, *other) < record_size(*best, best_corrections)) {
      best = &alternative;
      best_corrections = std::move(*other);
      have_best = true;
    }
  }
  if (whole) {
    if (!have_best) return tolvane_fail(std::move(first.error()));
    return ChosenParameters{*best, std::move(best_corrections)};
  }
  if (best != &estimate) {
    auto full = encode_corrections(*best, blocks, text);
    if (full) return ChosenParameters{*best, std::move(*full)};
  }
  auto full = encode_corrections(estimate, blocks, text);
  if (!full) return tolvane_fail(std::move(full.error()));
  return ChosenParameters{estimate, std::move(*full)};
}

}  // namespace tolvane
