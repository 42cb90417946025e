#include "tolvane/cabac_codec.h"
#include "tolvane/deflate/deflate_writer.h"
#include "tolvane/stream_processor.h"
#include "tolvane/token_predictor.h"

namespace tolvane {

bool parameters_are_bounded(const CompressorParameters& p) {
  if (p.max_chain > kMaxChainLength) return false;
  bool searches = p.far_matches || p.match_strategy == MatchStrategy::Normal ||
                  p.match_strategy == MatchStrategy::RunLengthOnly;
  return !(searches && p.hash_algorithm.tag != HashAlgorithmTag::None && p.max_chain == 0);
}

namespace {

TolvaneResult<std::vector<std::uint8_t>> recreate_unguarded(std::span<const std::uint8_t> plain,
                                                             std::span<const std::uint8_t> reconstruction) {
  PlainText text;
  text.data.assign(plain.begin(), plain.end());
  auto record = decode_reconstruction_record(reconstruction);
  if (!record) return tolvane_fail(std::move(record.error()));
  if (!parameters_are_bounded(record->parameters)) {
    return tolvane_fail(new_located_error(ReconstructionErrorCode::InvalidCompressedWrapper,
                                          "Damaged reconstruction record"));
  }
  TokenPredictor predictor(record->parameters);
  CorrectionDecoder decoder(record->corrections);
  DeflateWriter writer;
  TolvaneInput input{&text, 0};
  std::uint32_t empty_in_a_row = 0;
  for (;;) {
    std::uint32_t before = input.pos;
    auto block = predictor.recreate_block(decoder, input);
    if (!block) {
      block.error().add_location();
      return tolvane_fail(std::move(block.error()));
    }
    writer.write_block(*block);
    empty_in_a_row = input.pos == before ? empty_in_a_row + 1 : 0;
    bool end = input.at_end();
    if (decoder.read(CorrectionContext::BlocksEndFlip) != 0) end = !end;
    if (end) break;
    if (empty_in_a_row > kMaxConsecutiveEmptyBlocks || decoder.bytes_past_end() > kMaxCorrectionOverrun) {
      return tolvane_fail(new_located_error(ReconstructionErrorCode::RecompressFailed, "Reconstruction failed"));
    }
  }
  writer.flush_whole_bytes();
  return std::move(writer.output());
}

}  // namespace

TolvaneResult<std::vector<std::uint8_t>> recreate_deflate_stream(std::span<const std::uint8_t> plain,
                                                                  std::span<const std::uint8_t> reconstruction) {
  return guard_engine_call<std::vector<std::uint8_t>>([&] { return recreate_unguarded(plain, reconstruction); });
}

}  // namespace tolvane
