#pragma once
// Replays the stream's compressor over the plain bytes and predicts every
// decision of a block except the Huffman trees: kind, stored length, token
// count, each token and the last-block flag. The analysis side records where
// the stream differs; the rebuild side applies those corrections. Both sides
// advance the same hash chain in the same way, so they predict from
// identical state.
//
// One TokenPredictor per stream; the PlainText behind the inputs must
// outlive it. Not thread-safe.

#include <memory>

#include "tolvane/cabac_codec.h"
#include "tolvane/deflate/deflate_format.h"
#include "tolvane/hash_chain_holder.h"
#include "tolvane/reconstruction_record_format.h"
#include "tolvane/tree_predictor.h"

namespace tolvane {

struct TokenPrediction {
  bool is_reference = false;
  DeflateTokenReference reference;
};

class TokenPredictor {
 public:
  explicit TokenPredictor(const CompressorParameters& parameters);
  TokenPredictor(const TokenPredictor&) = delete;
  TokenPredictor& operator=(const TokenPredictor&) = delete;

  // Analysis: pushes the corrections of one block read from the stream and
  // advances input over its plain bytes.
  TolvaneResult<void> predict_and_encode_stream(const DeflateTokenBlock& block, CorrectionEncoder& encoder,
                                                TolvaneInput& input, bool last);
  // Rebuild: the next block from the predictions and the corrections.
  TolvaneResult<DeflateTokenBlock> recreate_block(CorrectionDecoder& decoder, TolvaneInput& input);

  // The reference to use where a literal was predicted but a reference is present.
  TolvaneResult<DeflateTokenReference> repredict_reference(const TolvaneInput& input);

  TokenPrediction predict_token(const TolvaneInput& input);
  DeflateBlockKind predicted_kind() const;

 private:
  void start_block() { lazy_pending_ = false; }
  void advance(TolvaneInput& input, std::uint32_t n) {
    chain_->update_hash(n, input);
    input.advance(n);
  }

  CompressorParameters params_;
  std::unique_ptr<HashChainHolder> chain_;
  std::uint32_t block_token_limit_;
  bool lazy_pending_ = false;
  DeflateTokenReference lazy_match_;
  SymbolFrequencies freq_;
};

// Block kinds as numbered for correction arithmetic.
std::uint32_t block_kind_number(DeflateBlockKind kind);

}  // namespace tolvane
