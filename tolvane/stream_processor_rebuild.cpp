/*
 * Rebuilds a Deflate stream by replaying the compressor's predictions block by block. Plain bytes
 * flow from a PlainSource through a sliding window into TokenPredictor, and its blocks go through
 * DeflateWriter to a DeflateSink. Predictor, correction decoder and input position carry over from
 * block to block, so corrections must be read in the order they were written. The span overload
 * runs the same path over an in-memory source and sink.
 */
#include <algorithm>

#include "tolvane/cabac_codec.h"
#include "tolvane/deflate/deflate_writer.h"
#include "tolvane/stream_processor.h"
#include "tolvane/token_predictor.h"

namespace tolvane {

// Zero for max_chain passes only if the parameters ask for no search or the hash tag is None;
// otherwise the range is 1 to kMaxChainLength.
bool parameters_are_bounded(const CompressorParameters& p) {
  if (p.max_chain > kMaxChainLength) return false;
  bool searches = p.far_matches || p.match_strategy == MatchStrategy::Normal ||
                  p.match_strategy == MatchStrategy::RunLengthOnly;
  return !(searches && p.hash_algorithm.tag != HashAlgorithmTag::None && p.max_chain == 0);
}

namespace {

// Plain bytes are loaded this many at a time behind the window's history.
constexpr std::uint32_t kWindowPiece = 4u << 20;

// The window of a streamed text over its source. A source that fails ends
// the text early; the rebuild then fails and the caller asks the source why.
class SourceWindow final : public PlainWindow {
 public:
  SourceWindow(PlainSource& source, std::uint32_t size) : source_(source) {
    text_.pending = size;
    text_.data.reserve(std::min<std::uint64_t>(size, kWindowHistory + kWindowLookahead + kWindowPiece));
  }
  const PlainText& text() const { return text_; }
  bool failed() const { return failed_; }

  void top_up(TolvaneInput& input) override {
    std::vector<std::uint8_t>& data = text_.data;
    // Keeps kWindowHistory bytes behind the position for matches that reach back. With pos 1000
    // past that, 1000 bytes go, pos_offset grows by 1000 and pos shrinks by 1000, so their sum
    // still names the same place. The erase shifts the bytes, so pointers into the text do not
    // survive this call.
    if (input.pos > kWindowHistory) {
      const std::uint32_t drop = input.pos - kWindowHistory;
      data.erase(data.begin(), data.begin() + drop);
      text_.pos_offset += drop;
      input.pos -= drop;
    }
    const std::uint32_t n = std::min(text_.pending, kWindowPiece);
    const std::size_t old = data.size();
    data.resize(old + n);
    // The unfilled piece is cut off again so that it is not taken for plain text. With pending at
    // zero the text ends here, and failed_ tells this end from the real one.
    if (!source_.read(std::span(data).subspan(old))) {
      data.resize(old);
      text_.pending = 0;
      failed_ = true;
      return;
    }
    text_.pending -= n;
  }

 private:
  PlainSource& source_;
  PlainText text_;
  bool failed_ = false;
};

TolvaneResult<std::uint64_t> recreate_unguarded(PlainSource& plain, std::uint64_t plain_size,
                                                std::span<const std::uint8_t> reconstruction, DeflateSink& out) {
  // Keeps the size within the 32-bit cast below, with room to add the lookahead without wrapping.
  if (plain_size > 0xFFFFFFFFu - kWindowLookahead) {
    return tolvane_fail(new_located_error(ReconstructionErrorCode::PlainTextLimit, "Plain text limit exceeded"));
  }
  auto record = decode_reconstruction_record(reconstruction);
  if (!record) return tolvane_fail(std::move(record.error()));
  if (!parameters_are_bounded(record->parameters)) {
    return tolvane_fail(new_located_error(ReconstructionErrorCode::InvalidCompressedWrapper,
                                          "Damaged reconstruction record"));
  }
  SourceWindow window(plain, static_cast<std::uint32_t>(plain_size));
  TokenPredictor predictor(record->parameters);
  CorrectionDecoder decoder(record->corrections);
  DeflateWriter writer;
  TolvaneInput input{&window.text(), 0, &window};
  std::uint64_t written = 0;
  // Empties the writer after each block so that output does not pile up over a long stream; bytes
  // count as written only once the sink took them.
  auto hand_over = [&]() -> TolvaneResult<void> {
    std::vector<std::uint8_t>& bytes = writer.output();
    if (!bytes.empty() && !out.write(bytes)) {
      return tolvane_fail(new_located_error(ReconstructionErrorCode::OsError, "rebuilt bytes not taken"));
    }
    written += bytes.size();
    bytes.clear();
    return {};
  };
  auto source_failed = [] {
    return tolvane_fail(new_located_error(ReconstructionErrorCode::ShortRead, "plain bytes not available"));
  };
  std::uint32_t empty_in_a_row = 0;
  for (;;) {
    std::uint32_t before = input.stream_pos();
    auto block = predictor.recreate_block(decoder, input);
    // Asked before looking at the block: a text cut short by the source can give a wrong block or
    // an unrelated error, and neither should hide the cause.
    if (window.failed()) return source_failed();
    if (!block) {
      block.error().add_location();
      return tolvane_fail(std::move(block.error()));
    }
    writer.write_block(*block);
    if (auto handed = hand_over(); !handed) return tolvane_fail(std::move(handed.error()));
    empty_in_a_row = input.stream_pos() == before ? empty_in_a_row + 1 : 0;
    // The end of the text is the guess for the end of the stream, and the flip corrects it, as
    // when an empty block follows the last plain byte. The flip is read after every block, since
    // skipping one would shift all later corrections.
    bool end = input.at_end();
    if (decoder.read(CorrectionContext::BlocksEndFlip) != 0) end = !end;
    if (end) break;
    if (empty_in_a_row > kMaxConsecutiveEmptyBlocks || decoder.bytes_past_end() > kMaxCorrectionOverrun) {
      return tolvane_fail(new_located_error(ReconstructionErrorCode::RecompressFailed, "Reconstruction failed"));
    }
  }
  // A Deflate block can end inside a byte, so a last piece may still wait in the writer.
  writer.flush_whole_bytes();
  if (auto handed = hand_over(); !handed) return tolvane_fail(std::move(handed.error()));
  return written;
}

class SpanSource final : public PlainSource {
 public:
  explicit SpanSource(std::span<const std::uint8_t> bytes) : rest_(bytes) {}
  bool read(std::span<std::uint8_t> into) override {
    if (into.size() > rest_.size()) return false;
    std::copy_n(rest_.begin(), into.size(), into.begin());
    rest_ = rest_.subspan(into.size());
    return true;
  }

 private:
  std::span<const std::uint8_t> rest_;
};

class VectorSink final : public DeflateSink {
 public:
  bool write(std::span<const std::uint8_t> bytes) override {
    bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
    return true;
  }
  std::vector<std::uint8_t> bytes_;
};

}  // namespace

TolvaneResult<std::uint64_t> recreate_deflate_stream(PlainSource& plain, std::uint64_t plain_size,
                                                     std::span<const std::uint8_t> reconstruction, DeflateSink& out) {
  return guard_engine_call<std::uint64_t>([&] { return recreate_unguarded(plain, plain_size, reconstruction, out); });
}

TolvaneResult<std::vector<std::uint8_t>> recreate_deflate_stream(std::span<const std::uint8_t> plain,
                                                                  std::span<const std::uint8_t> reconstruction) {
  SpanSource source(plain);
  VectorSink sink;
  auto rebuilt = recreate_deflate_stream(source, plain.size(), reconstruction, sink);
  if (!rebuilt) return tolvane_fail(std::move(rebuilt.error()));
  // A plain return would copy the member, and with it the whole output.
  return std::move(sink.bytes_);
}

}  // namespace tolvane
