/*
 * Turns a packed block back into one vector of samples per channel. The block decoder checks its
 * parameters, picks the stereo mode and has one bit reader run through the subframes in order;
 * each subframe yields either stored samples or warm-up samples plus a Rice-coded residual, from
 * which prediction rebuilds the rest. Side or mid channels are then converted to left and right.
 * The first error ends decoding and is passed up as text, so no partial result is returned.
 */
#include "nac/nac_reader.h"

#include <algorithm>

namespace quobra {
namespace {

// Wraps a literal or a bit reader's error string in the one error type used here, so lower-level
// messages travel up unchanged.
template <class T>
std::unexpected<std::string> fail(T&& error) {
  return std::unexpected(std::string(std::forward<T>(error)));
}

}  // namespace

// Reads the partition order, then for each partition a parameter k followed by its values. A value
// is a unary quotient q and k low bits r, joined as (q << k) | r and then mapped back to a signed
// number.
std::expected<std::vector<std::int64_t>, std::string> decode_rice_residual(NacBitReader& reader,
                                                                           std::uint32_t m) {
  auto order = reader.read_bits(kNacPartitionOrderBits);
  if (!order) return fail(order.error());
  if (*order > kNacMaxPartitionOrder) return fail("corrupt audio block (partition order)");
  const unsigned o = static_cast<unsigned>(*order);
  std::vector<std::int64_t> values;
  values.reserve(m);
  const std::uint64_t partitions = std::uint64_t{1} << o;
  for (std::uint64_t i = 0; i < partitions; ++i) {
    auto k = reader.read_bits(kNacRiceParameterBits);
    if (!k) return fail(k.error());
    // Bounds come from the same formula the writer uses, so no lengths are stored and a partition
    // may be empty. With m = 3 and order 8, partition 85 runs from 255 >> 8 = 0 to 258 >> 8 = 1
    // and holds one value, while partition 84 holds none.
    const std::uint64_t end = nac_partition_start(m, i + 1, o);
    for (std::uint64_t j = nac_partition_start(m, i, o); j < end; ++j) {
      auto q = reader.read_unary(kNacMaxRiceQuotient);
      if (!q) return fail(q.error());
      auto r = reader.read_bits(static_cast<unsigned>(*k));
      if (!r) return fail(r.error());
      const std::uint64_t u = (*k >= 64 ? 0 : (*q << *k)) | *r;
      // Undoes the zigzag mapping: codes 0, 1, 2, 3 become 0, -1, 1, -2. For an odd code, ~(u & 1)
      // + 1 is all ones and flips the halved value; for an even one it is zero.
      values.push_back(static_cast<std::int64_t>((u >> 1) ^ (~(u & 1) + 1)));
    }
  }
  return values;
}

// Each restored sample joins the history for the next prediction, so the order cannot be changed
// or the loop run in parallel. The samples must already hold at least `order` entries, because the
// predictor reads backwards from the end.
void restore_fixed_prediction(std::span<const std::int64_t> residuals, std::vector<std::int64_t>& samples,
                              unsigned order) {
  samples.reserve(samples.size() + residuals.size());
  for (std::int64_t r : residuals) {
    samples.push_back(nac_add(r, nac_fixed_prediction(samples.data() + samples.size(), order)));
  }
}

// The first coefficient weighs the newest sample. With coefficient 2, shift 1 and a previous
// sample of 6, the prediction is 12 >> 1 = 6, and a residual of 0 gives 6 again.
void restore_lpc_prediction(std::span<const std::int64_t> residuals, std::vector<std::int64_t>& samples,
                            std::span<const std::int64_t> coefficients, unsigned shift) {
  samples.reserve(samples.size() + residuals.size());
  const std::size_t order = coefficients.size();
  for (std::int64_t r : residuals) {
    const std::int64_t* last = samples.data() + samples.size();
    std::uint64_t sum = 0;
    for (std::size_t j = 0; j < order; ++j) {
      sum += static_cast<std::uint64_t>(coefficients[j]) * static_cast<std::uint64_t>(last[-1 - static_cast<std::ptrdiff_t>(j)]);
    }
    // The shift is arithmetic and rounds down (-3 >> 1 is -2). The encoder forms its residual with
    // the same wrapped sum and shift; a different rounding on either side would break lossless
    // decoding.
    samples.push_back(nac_add(r, static_cast<std::int64_t>(sum) >> shift));
  }
}

std::expected<std::vector<std::int64_t>, std::string> decode_nac_subframe(NacBitReader& reader,
                                                                          std::uint32_t n, unsigned width) {
  auto kind = reader.read_bits(kNacKindBits);
  if (!kind) return fail(kind.error());
  if (*kind == static_cast<unsigned>(NacSubframeKind::Constant)) {
    auto value = reader.read_signed(width);
    if (!value) return fail(value.error());
    return std::vector<std::int64_t>(n, *value);
  }
  auto wasted = reader.read_bits(kNacWastedBits);
  if (!wasted) return fail(wasted.error());
  // Keeps the effective width e at 1 bit or more.
  if (*wasted >= width) return fail("corrupt audio block (wasted bits)");
  const unsigned shift_back = static_cast<unsigned>(*wasted);
  const unsigned e = width - shift_back;

  std::vector<std::int64_t> samples;
  if (*kind == static_cast<unsigned>(NacSubframeKind::Verbatim)) {
    samples.reserve(n);
    for (std::uint32_t i = 0; i < n; ++i) {
      auto v = reader.read_signed(e);
      if (!v) return fail(v.error());
      samples.push_back(*v);
    }
  } else if (*kind == static_cast<unsigned>(NacSubframeKind::Fixed)) {
    auto order = reader.read_bits(kNacFixedOrderBits);
    if (!order) return fail(order.error());
    // An order below n leaves at least one residual and keeps the subtraction n - order from
    // wrapping.
    if (*order > kNacMaxFixedOrder || *order >= n) return fail("corrupt audio block (fixed order)");
    samples.reserve(n);
    for (std::uint64_t i = 0; i < *order; ++i) {
      auto v = reader.read_signed(e);
      if (!v) return fail(v.error());
      samples.push_back(*v);
    }
    auto residual = decode_rice_residual(reader, n - static_cast<std::uint32_t>(*order));
    if (!residual) return fail(residual.error());
    restore_fixed_prediction(*residual, samples, static_cast<unsigned>(*order));
  } else {
    auto order_field = reader.read_bits(kNacLpcOrderBits);
    if (!order_field) return fail(order_field.error());
    auto precision_field = reader.read_bits(kNacLpcPrecisionBits);
    if (!precision_field) return fail(precision_field.error());
    auto shift = reader.read_bits(kNacLpcShiftBits);
    if (!shift) return fail(shift.error());
    // The order is stored minus one, so the 5-bit field covers 1 to 32. Precision is stored the
    // same way, but field 0 is refused, which leaves 2 to 16 bits.
    const std::uint64_t order = *order_field + 1;
    if (*precision_field == 0 || order >= n) return fail("corrupt audio block (lpc header)");
    const unsigned precision = static_cast<unsigned>(*precision_field) + 1;
    std::vector<std::int64_t> coefficients;
    coefficients.reserve(order);
    for (std::uint64_t j = 0; j < order; ++j) {
      auto c = reader.read_signed(precision);
      if (!c) return fail(c.error());
      coefficients.push_back(*c);
    }
    samples.reserve(n);
    for (std::uint64_t i = 0; i < order; ++i) {
      auto v = reader.read_signed(e);
      if (!v) return fail(v.error());
      samples.push_back(*v);
    }
    auto residual = decode_rice_residual(reader, n - static_cast<std::uint32_t>(order));
    if (!residual) return fail(residual.error());
    restore_lpc_prediction(*residual, samples, coefficients, static_cast<unsigned>(*shift));
  }
  // Scaling back comes last because warm-up samples and prediction work on the shifted values.
  // Restored values 1, 2, 1 with two wasted bits become 4, 8, 4.
  if (shift_back != 0) {
    for (auto& s : samples) s = nac_shl(s, shift_back);
  }
  return samples;
}

std::vector<std::int64_t> rebuild_right_channel(std::span<const std::int64_t> left,
                                                std::span<const std::int64_t> side) {
  const std::size_t n = std::min(left.size(), side.size());
  std::vector<std::int64_t> right(n);
  for (std::size_t i = 0; i < n; ++i) right[i] = nac_sub(left[i], side[i]);
  return right;
}

std::vector<std::int64_t> rebuild_left_channel(std::span<const std::int64_t> side,
                                               std::span<const std::int64_t> right) {
  const std::size_t n = std::min(side.size(), right.size());
  std::vector<std::int64_t> left(n);
  for (std::size_t i = 0; i < n; ++i) left[i] = nac_add(side[i], right[i]);
  return left;
}

NacResult decode_nac_block(std::span<const std::uint8_t> block, unsigned channels, unsigned bits,
                           std::uint32_t frames) {
  // Callers pass validated parameters; anything else is refused rather
  // than allowed to size the output.
  if (channels < 1 || channels > 8 || (bits != 8 && bits != 16 && bits != 24 && bits != 32) ||
      frames < 1 || frames > kNacBlockFrames) {
    return fail("corrupt audio block");
  }
  NacChannels out;
  out.reserve(channels);
  if (channels == 2) {
    if (block.empty()) return fail(kNacTruncatedMessage);
    // The mode is taken straight from the top two bits of the first byte, and the reader then
    // starts just past them.
    const auto mode = static_cast<NacStereoMode>(block[0] >> 6);
    NacBitReader reader(block, kNacModeBits);
    // The side channel is the one that gets the extra bit: it comes first in SideRight and second
    // in LeftSide and MidSide.
    const unsigned first_width = mode == NacStereoMode::SideRight ? bits + 1 : bits;
    const unsigned second_width = mode == NacStereoMode::Independent ? bits : (mode == NacStereoMode::SideRight ? bits : bits + 1);
    auto first = decode_nac_subframe(reader, frames, first_width);
    if (!first) return fail(first.error());
    auto second = decode_nac_subframe(reader, frames, second_width);
    if (!second) return fail(second.error());
    switch (mode) {
      case NacStereoMode::Independent:
        out.push_back(std::move(*first));
        out.push_back(std::move(*second));
        break;
      case NacStereoMode::LeftSide:
        out.push_back(std::move(*first));
        // The left samples have been moved into out[0] by now, so they must be read from there and
        // not from `first`.
        out.push_back(rebuild_right_channel(out[0], *second));
        break;
      case NacStereoMode::SideRight:
        // Left has to be rebuilt before `second` is moved away on the next line.
        out.push_back(rebuild_left_channel(*first, *second));
        out.push_back(std::move(*second));
        break;
      case NacStereoMode::MidSide: {
        std::vector<std::int64_t> left(frames), right(frames);
        for (std::uint32_t i = 0; i < frames; ++i) {
          const std::int64_t mid = (*first)[i];
          const std::int64_t side = (*second)[i];
          // Halving the sum dropped its lowest bit, but left + right and left - right have the
          // same parity, so the side's low bit restores it. For mid -1 and side -1, u is -2 | 1 =
          // -1, giving left -2 >> 1 = -1 and right 0 >> 1 = 0.
          const std::int64_t u = nac_shl(mid, 1) | (side & 1);
          left[i] = nac_add(u, side) >> 1;
          right[i] = nac_sub(u, side) >> 1;
        }
        out.push_back(std::move(left));
        out.push_back(std::move(right));
        break;
      }
    }
    return out;
  }
  // Mono and blocks of three or more channels carry no mode field. Subframes follow one another
  // bit by bit without alignment, so one reader must serve them in turn.
  NacBitReader reader(block);
  for (unsigned c = 0; c < channels; ++c) {
    auto sub = decode_nac_subframe(reader, frames, bits);
    if (!sub) return fail(sub.error());
    out.push_back(std::move(*sub));
  }
  return out;
}

}  // namespace quobra
