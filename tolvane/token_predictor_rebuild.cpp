/*
 * Rebuilds one block by making the predictions the analysis made and applying the recorded
 * corrections to them. For each token it predicts, reads whether the guess held, settles length
 * and distance, and then advances the hash chain over the plain bytes. The reads mirror the pushes
 * of predict_and_encode_stream one for one; a read left out or moved would give every later
 * correction the wrong meaning. Errors are returned at once, with the block unfinished.
 */
#include <fmt/format.h>

#include "tolvane/token_predictor.h"

namespace tolvane {

namespace {
using Ctx = CorrectionContext;
constexpr std::uint64_t kFirstTokenRoom = 65536;
}

TolvaneResult<DeflateTokenBlock> TokenPredictor::recreate_block(CorrectionDecoder& decoder, TolvaneInput& input) {
  start_block();
  // A streamed text may have nothing loaded yet, and the stored path below reads bytes before the
  // token loop gets to its own top_up.
  input.top_up();
  DeflateTokenBlock block;
  std::uint32_t kind = apply_difference(block_kind_number(predicted_kind()), decoder.read(Ctx::BlockKindDelta));
  // The kind comes from a correction, so a damaged record can give a number that names no block
  // kind.
  if (kind > 2) return tolvane_fail(invalid_deflate_error("Invalid block type"));
  block.kind = kind == 0 ? DeflateBlockKind::DynamicHuffman : kind == 1 ? DeflateBlockKind::Stored
                                                                        : DeflateBlockKind::StaticHuffman;
  if (block.kind == DeflateBlockKind::Stored) {
    std::uint32_t n = apply_difference(65535, decoder.read(Ctx::StoredLengthDelta));
    // Has to precede the copy, which takes n bytes straight from the text.
    if (n > 65535 || n > input.remaining()) return tolvane_fail(invalid_deflate_error("Invalid stored block len"));
    block.stored_bytes.assign(input.bytes() + input.pos, input.bytes() + input.pos + n);
    for (std::uint32_t i = 0; i < n; ++i) advance(input, 1);
  } else {
    std::uint32_t v = decoder.read(Ctx::TokenCount);
    // Undoes the plus one of the analysis: 101 gives 100 tokens and 1 gives an empty block, while
    // 0 stands for the predicted limit.
    std::uint32_t bound = v != 0 ? v - 1 : block_token_limit_;
    // Every token takes at least one plain byte, so the room needed is
    // bounded by what is left whatever the corrections say; a streamed text
    // may have far more left than any real block holds, so the first room
    // is at most what common encoders put in one block.
    block.tokens.reserve(std::min<std::uint64_t>({bound, input.remaining(), kFirstTokenRoom}));
    freq_.reset();
    std::uint32_t index = 0;
    // The end of the text also ends the block. With a limit of 1000 and a count sent as 0, a last
    // block of 300 tokens stops here.
    while (block.tokens.size() < bound && !input.at_end()) {
      // May slide the window and change input.pos, so it comes before the prediction and before
      // anything reads at that position.
      input.top_up();
      TokenPrediction predicted = predict_token(input);
      bool reference;
      DeflateTokenReference pr = predicted.reference;
      if (predicted.is_reference) {
        reference = decoder.read(Ctx::MissedLiteral) == 0;
      } else {
        reference = decoder.read(Ctx::MissedReference) != 0;
        if (reference) {
          auto re = repredict_reference(input);
          if (!re) {
            re.error().append_text(fmt::format("repredict_reference token_count={}", index));
            re.error().add_location();
            return tolvane_fail(std::move(re.error()));
          }
          // The prediction was a literal and held no usable reference, so the corrections below
          // apply to this one, as they did in the analysis.
          pr = *re;
        }
      }
      DeflateToken token;
      if (reference) {
        std::uint32_t len = apply_difference(pr.length(), decoder.read(Ctx::LengthDelta));
        std::uint32_t dist = pr.dist;
        if (len != pr.length()) {
          // A new length always needs a new distance, so the stored number starts at 0 for one
          // hop.
          std::uint32_t hops = decoder.read(Ctx::NewLengthHops) + 1;
          auto d = chain_->hop_match(len, hops, input);
          if (!d) {
            d.error().append_text(fmt::format("hop_match l={} {}", len, pr.debug_text()));
            d.error().add_location();
            return tolvane_fail(std::move(d.error()));
          }
          dist = *d;
        } else {
          std::uint32_t hops = decoder.read(Ctx::DistanceHops);
          // Zero keeps the predicted distance; otherwise the hops lead to another match of the
          // same length.
          if (hops != 0) {
            auto d = chain_->hop_match(len, hops, input);
            if (!d) {
              d.error().append_text(fmt::format("recalculate_distance token {}", index));
              d.error().add_location();
              return tolvane_fail(std::move(d.error()));
            }
            dist = *d;
          }
        }
        // hop_match checked len against the bytes left; a predicted
        // reference always fits.
        token = DeflateToken::make_reference(len, dist);
        // Comes after hop_match, which counts its hops from the position where the reference
        // starts.
        advance(input, len);
      } else {
        token = DeflateToken::make_literal(input.bytes()[input.pos]);
        advance(input, 1);
      }
      freq_.count(token);
      block.tokens.push_back(token);
      ++index;
    }
    // Tree corrections follow those of all tokens, and the rebuilt tree depends on the finished
    // symbol counts.
    if (block.kind == DeflateBlockKind::DynamicHuffman) {
      auto header = rebuild_tree(freq_, decoder);
      if (!header) return tolvane_fail(std::move(header.error()));
      block.header = std::move(*header);
    }
  }
  // The guess is that the block which uses up the text is the last. If an empty block still
  // follows, at_end() is true here and the flip turns the flag off.
  block.last = input.at_end();
  if (decoder.read(Ctx::FinalFlagFlip) != 0) block.last = !block.last;
  return block;
}

}  // namespace tolvane
