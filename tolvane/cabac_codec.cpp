/*
 * Codes prediction corrections with an adaptive binary range coder and reads them back. The
 * encoder only gathers items while values are pushed; finish() then codes one flag per context and
 * the items in order, and shift_low() releases bytes once no carry can change them. The decoder
 * mirrors this step by step with the same probability updates, so a change on one side needs its
 * twin on the other. The output is complete only after finish().
 */
#include "tolvane/cabac_codec.h"

#include <bit>

namespace tolvane {

namespace {
constexpr std::uint32_t kTop = 1u << 24;
// p is the chance of a 0 bit in 2048ths: from 1024, a 0 gives 1056 and a 1 gives 992. The shifts
// stop moving it at 2017 and 31, so neither bit value ever gets an empty share of the range.
inline void raise(std::uint16_t& p) { p = static_cast<std::uint16_t>(p + ((2048 - p) >> 5)); }
inline void lower(std::uint16_t& p) { p = static_cast<std::uint16_t>(p - (p >> 5)); }
}  // namespace

CabacProbabilities::CabacProbabilities() {
  for (auto* group : {&run_prefix, &run_suffix, &value_prefix, &value_suffix}) {
    for (auto& row : *group) row.fill(1024);
  }
  kind.fill(1024);
}

CorrectionEncoder::CorrectionEncoder() { last_item_.fill(-1); }

// A zero joins the last item of its own context if that is a run, even when other contexts came
// between. The run keeps the place of its first zero, which is where read() meets it.
void CorrectionEncoder::push(CorrectionContext context, std::uint32_t value) {
  unsigned c = static_cast<unsigned>(context);
  if (value != 0) {
    last_item_[c] = static_cast<std::int64_t>(items_.size());
    items_.push_back({false, static_cast<std::uint8_t>(c), value});
    enabled_[c] = true;
    return;
  }
  std::int64_t last = last_item_[c];
  if (last >= 0 && items_[static_cast<std::size_t>(last)].run) {
    ++items_[static_cast<std::size_t>(last)].number;
    return;
  }
  last_item_[c] = static_cast<std::int64_t>(items_.size());
  items_.push_back({true, static_cast<std::uint8_t>(c), 1});
}

void CorrectionEncoder::shift_low() {
  // A top byte of 0xFF could still turn into 0x00 through a later carry, so it is only counted in
  // cache_size_. A lower top byte or a carry settles the waiting bytes.
  if (low_ < 0xFF000000u || low_ > 0xFFFFFFFFu) {
    std::uint8_t carry = static_cast<std::uint8_t>(low_ >> 32);
    if (cache_size_ > 0) {
      out_.push_back(static_cast<std::uint8_t>(cache_ + carry));
      for (std::uint64_t i = 1; i < cache_size_; ++i) out_.push_back(static_cast<std::uint8_t>(0xFF + carry));
    }
    cache_ = static_cast<std::uint8_t>(low_ >> 24);
    cache_size_ = 1;
  } else {
    ++cache_size_;
  }
  low_ = (low_ & 0x00FFFFFFu) << 8;
}

void CorrectionEncoder::encode_bit(std::uint16_t& p, unsigned bit) {
  std::uint32_t bound = (range_ >> 11) * p;
  if (bit == 0) {
    range_ = bound;
    raise(p);
  } else {
    low_ += bound;
    range_ -= bound;
    lower(p);
  }
  while (range_ < kTop) {
    range_ <<= 8;
    shift_low();
  }
}

void CorrectionEncoder::encode_number(std::array<std::uint16_t, 32>& prefix, std::array<std::uint16_t, 32>& suffix,
                                      std::uint32_t x) {
  // For x = 4 the width is 3: prefix bits 1 1 1 0, then suffix bits 0 0. The leading one bit is
  // implied by the width.
  unsigned v = x == 0 ? 0 : static_cast<unsigned>(std::bit_width(x));
  for (unsigned i = 0; i < v; ++i) encode_bit(prefix[i < 31 ? i : 31], 1);
  encode_bit(prefix[v < 31 ? v : 31], 0);
  if (x >= 2) {
    for (int j = static_cast<int>(v) - 2; j >= 0; --j) encode_bit(suffix[j < 31 ? j : 31], (x >> j) & 1);
  }
}

void CorrectionEncoder::finish() {
  if (finished_) return;
  std::uint16_t flag_prob = 1024;
  for (unsigned c = 0; c < kContextCount; ++c) encode_bit(flag_prob, enabled_[c] ? 1 : 0);
  // Runs of a context that had no nonzero value are left out, as its flag alone makes read()
  // return 0.
  for (const Item& item : items_) {
    unsigned c = item.context;
    if (!item.run) {
      encode_bit(probs_.kind[c], 0);
      encode_number(probs_.value_prefix[c], probs_.value_suffix[c], item.number - 1);
    } else if (enabled_[c]) {
      encode_bit(probs_.kind[c], 1);
      encode_number(probs_.run_prefix[c], probs_.run_suffix[c], item.number - 1);
    }
  }
  finished_ = true;
  // Five shifts push out the cached byte and the four bytes of low_.
  for (int i = 0; i < 5; ++i) shift_low();
  items_.clear();
  items_.shrink_to_fit();
}

CorrectionDecoder::CorrectionDecoder(std::span<const std::uint8_t> bytes) : in_(bytes) {
  next_byte();  // the always-zero first byte
  for (int i = 0; i < 4; ++i) code_ = (code_ << 8) | next_byte();
  std::uint16_t flag_prob = 1024;
  for (unsigned c = 0; c < kContextCount; ++c) enabled_[c] = decode_bit(flag_prob) != 0;
}

std::uint8_t CorrectionDecoder::next_byte() {
  if (pos_ < in_.size()) return in_[pos_++];
  ++past_end_;
  return 0;
}

unsigned CorrectionDecoder::decode_bit(std::uint16_t& p) {
  std::uint32_t bound = (range_ >> 11) * p;
  unsigned bit;
  if (code_ < bound) {
    range_ = bound;
    raise(p);
    bit = 0;
  } else {
    code_ -= bound;
    range_ -= bound;
    lower(p);
    bit = 1;
  }
  while (range_ < kTop) {
    range_ <<= 8;
    code_ = (code_ << 8) | next_byte();
  }
  return bit;
}

std::uint32_t CorrectionDecoder::decode_number(std::array<std::uint16_t, 32>& prefix,
                                               std::array<std::uint16_t, 32>& suffix) {
  // The encoder's prefix has at most 32 ones; the cap of 64 ends the loop on damaged input.
  unsigned n = 0;
  while (n < 64 && decode_bit(prefix[n < 31 ? n : 31]) != 0) ++n;
  if (n == 0) return 0;
  if (n == 1) return 1;
  std::uint32_t x = 0;
  for (int j = static_cast<int>(n) - 2; j >= 0; --j) {
    unsigned bit = decode_bit(suffix[j < 31 ? j : 31]);
    x = (x << 1) | bit;  // only the low 32 bits survive
  }
  return x | (std::uint32_t{1} << ((n - 1) % 32));
}

std::uint32_t CorrectionDecoder::read(CorrectionContext context) {
  unsigned c = static_cast<unsigned>(context);
  if (!enabled_[c]) return 0;
  if (pending_[c] > 0) {
    --pending_[c];
    return 0;
  }
  if (decode_bit(probs_.kind[c]) == 0) return decode_number(probs_.value_prefix[c], probs_.value_suffix[c]) + 1;
  // The zero returned now belongs to the run: a run of 3 is coded as 2, and 2 stay pending.
  pending_[c] = decode_number(probs_.run_prefix[c], probs_.run_suffix[c]);
  return 0;
}

}  // namespace tolvane
