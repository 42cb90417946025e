#pragma once
// The CABAC coder of prediction corrections: a context-adaptive binary range
// coder over 17 contexts, zeros collected into runs per context. Its output
// is stored in archives, so every rule here is part of the record format
// (see doc/reconstruction_record.md).
//
// Both sides must push and read contexts in exactly the same sequence.

#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace tolvane {

enum class CorrectionContext : std::uint8_t {
  TokenCount = 0,
  BlockKindDelta = 1,
  LengthDelta = 2,
  DistanceHops = 3,
  NewLengthHops = 4,
  CodeLengthCodes = 5,
  TreeCodeKindDelta = 6,
  RepeatCountDelta = 7,
  PlainLengthDelta = 8,
  Spare = 9,
  LiteralCodeCountDelta = 10,
  DistanceCodeCountDelta = 11,
  StoredLengthDelta = 12,
  FinalFlagFlip = 13,
  BlocksEndFlip = 14,
  MissedReference = 15,
  MissedLiteral = 16,
};

inline constexpr unsigned kContextCount = 17;

// actual > predicted: 2(actual - predicted) + 1, else 2(predicted - actual).
inline std::uint32_t encode_difference(std::uint32_t actual, std::uint32_t predicted) {
  return actual > predicted ? 2 * (actual - predicted) + 1 : 2 * (predicted - actual);
}
// Odd v adds v >> 1, even v subtracts it; 32-bit wrap-around.
inline std::uint32_t apply_difference(std::uint32_t predicted, std::uint32_t v) {
  return (v & 1) ? predicted + (v >> 1) : predicted - (v >> 1);
}

struct CabacProbabilities {
  std::array<std::array<std::uint16_t, 32>, kContextCount> run_prefix, run_suffix, value_prefix, value_suffix;
  std::array<std::uint16_t, kContextCount> kind;
  CabacProbabilities();
};

// Collects corrections, then codes them in one go. Not thread-safe; one per stream.
class CorrectionEncoder {
 public:
  CorrectionEncoder();
  CorrectionEncoder(const CorrectionEncoder&) = delete;
  CorrectionEncoder& operator=(const CorrectionEncoder&) = delete;

  void push(CorrectionContext context, std::uint32_t value);
  // Codes everything collected and flushes; later calls do nothing.
  void finish();
  const std::vector<std::uint8_t>& output() const { return out_; }
  std::vector<std::uint8_t> take_output() { return std::move(out_); }

 private:
  struct Item {
    bool run;
    std::uint8_t context;
    std::uint32_t number;
  };
  void encode_bit(std::uint16_t& p, unsigned bit);
  void encode_number(std::array<std::uint16_t, 32>& prefix, std::array<std::uint16_t, 32>& suffix,
                     std::uint32_t x);
  void shift_low();

  std::array<std::int64_t, kContextCount> last_item_;
  std::vector<Item> items_;
  std::array<bool, kContextCount> enabled_{};
  CabacProbabilities probs_;
  std::uint64_t low_ = 0;
  std::uint64_t cache_size_ = 1;
  std::uint32_t range_ = 0xFFFFFFFF;
  std::uint8_t cache_ = 0;
  std::vector<std::uint8_t> out_;
  bool finished_ = false;
};

// Reads corrections back; never fails (past the end of input it reads zero
// bytes). The bytes must outlive the decoder.
class CorrectionDecoder {
 public:
  explicit CorrectionDecoder(std::span<const std::uint8_t> bytes);
  CorrectionDecoder(const CorrectionDecoder&) = delete;
  CorrectionDecoder& operator=(const CorrectionDecoder&) = delete;

  std::uint32_t read(CorrectionContext context);
  // Bytes asked for past the end of the input so far (a runaway bound).
  std::uint64_t bytes_past_end() const { return past_end_; }

 private:
  unsigned decode_bit(std::uint16_t& p);
  std::uint32_t decode_number(std::array<std::uint16_t, 32>& prefix, std::array<std::uint16_t, 32>& suffix);
  std::uint8_t next_byte();

  std::span<const std::uint8_t> in_;
  std::size_t pos_ = 0;
  std::uint64_t past_end_ = 0;
  std::uint32_t code_ = 0;
  std::uint32_t range_ = 0xFFFFFFFF;
  std::array<bool, kContextCount> enabled_{};
  std::array<std::uint32_t, kContextCount> pending_{};
  CabacProbabilities probs_;
};

}  // namespace tolvane
