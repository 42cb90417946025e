/*
 * Compares one block from the stream with what the predictor expects and pushes the differences as
 * corrections. Each token is predicted from the state before it, corrected, and only then advanced
 * over, which keeps the hash chain in step with the rebuild. recreate_block reads the same
 * contexts in the same order, so a change to a push here needs its counterpart there.
 */
#include <fmt/format.h>

#include "tolvane/token_predictor.h"

namespace tolvane {

namespace {
using Ctx = CorrectionContext;
}

TolvaneResult<void> TokenPredictor::predict_and_encode_stream(const DeflateTokenBlock& block,
                                                              CorrectionEncoder& encoder, TolvaneInput& input,
                                                              bool last) {
  start_block();
  encoder.push(Ctx::BlockKindDelta, encode_difference(block_kind_number(block.kind), block_kind_number(predicted_kind())));
  if (block.kind == DeflateBlockKind::Stored) {
    const std::uint32_t n = static_cast<std::uint32_t>(block.stored_bytes.size());
    // The guess is a full block, as 65535 is the most a stored block can hold.
    encoder.push(Ctx::StoredLengthDelta, encode_difference(n, 65535));
    // Stored bytes pass through the chain one at a time, like literals; a single advance by n is
    // what a reference does.
    for (std::uint32_t i = 0; i < n; ++i) advance(input, 1);
  } else {
    const std::uint32_t t = static_cast<std::uint32_t>(block.tokens.size());
    const std::uint32_t limit = block_token_limit_;
    // Zero means the count is as predicted: the limit, or fewer in the last block, where the
    // rebuild stops at the end of the text. Other counts are sent plus one, so 100 tokens give 101
    // and an empty block gives 1.
    encoder.push(Ctx::TokenCount, (t == limit || (last && t <= limit)) ? 0 : t + 1);
    freq_.reset();
    std::uint32_t index = 0;
    for (const DeflateToken& token : block.tokens) {
      TokenPrediction predicted = predict_token(input);
      if (token.is_reference) {
        DeflateTokenReference pr = predicted.reference;
        if (predicted.is_reference) {
          encoder.push(Ctx::MissedLiteral, 0);
        } else {
          encoder.push(Ctx::MissedReference, 1);
          auto re = repredict_reference(input);
          if (!re) {
            re.error().append_text(fmt::format("repredict_reference target={} index={}", token.reference.debug_text(), index));
            re.error().add_location();
            return tolvane_fail(std::move(re.error()));
          }
          pr = *re;
        }
        const std::uint32_t len = token.reference.length();
        encoder.push(Ctx::LengthDelta, encode_difference(len, pr.length()));
        if (len == pr.length() && token.reference.dist == pr.dist) {
          encoder.push(Ctx::DistanceHops, 0);
        } else {
          auto hops = chain_->calculate_hops(token.reference, input);
          if (!hops) {
            hops.error().append_text(
                fmt::format("calculate_hops p={}, t={}", pr.debug_text(), token.reference.debug_text()));
            hops.error().add_location();
            return tolvane_fail(std::move(hops.error()));
          }
          // With the length unchanged, zero hops already means the predicted distance was right,
          // so the count goes out as it is. A new length has no such case, so one hop is sent as 0
          // and the rebuild adds the one back.
          if (len == pr.length()) encoder.push(Ctx::DistanceHops, *hops);
          else encoder.push(Ctx::NewLengthHops, *hops - 1);
        }
        advance(input, len);
      } else {
        // In both contexts 1 means the prediction was wrong; which context is used depends on what
        // was predicted.
        if (predicted.is_reference) encoder.push(Ctx::MissedLiteral, 1);
        else encoder.push(Ctx::MissedReference, 0);
        advance(input, 1);
      }
      freq_.count(token);
      ++index;
    }
    // The tree is predicted from the symbol counts, so it must wait until the last token is
    // counted.
    if (block.kind == DeflateBlockKind::DynamicHuffman) analyse_tree(freq_, block.header, encoder);
  }
  encoder.push(Ctx::FinalFlagFlip, block.last != input.at_end() ? 1 : 0);
  return {};
}

}  // namespace tolvane
