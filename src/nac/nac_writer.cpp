/*
 * Compresses blocks of samples without loss by estimating the size of several codings and writing
 * the smallest. For stereo, a cheap cost measure first picks the channel pairing; each subframe
 * then strips shared low zero bits and compares verbatim storage, fixed predictors and, from 64
 * samples on, linear prediction. Predictors are compared by their planned Rice cost, and the
 * winner's residual is written with the plan it was priced with. Floating point helps to find
 * coefficients, but the residuals come from wrapping integer arithmetic that matches the
 * decoder's.
 */
#include "nac/nac_writer.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <numbers>

namespace quobra {
namespace {

// Cost estimates saturate instead of wrapping, so that a pathological
// residual can never look cheap and be chosen for writing.
std::uint64_t sat_add(std::uint64_t a, std::uint64_t b) {
  const std::uint64_t s = a + b;
  return s < a ? std::numeric_limits<std::uint64_t>::max() : s;
}
std::uint64_t sat_mul(std::uint64_t a, std::uint64_t b) {
  // Dividing the maximum by a detects overflow before multiplying; the zero test comes first to
  // keep the division valid.
  if (a != 0 && b > std::numeric_limits<std::uint64_t>::max() / a) return std::numeric_limits<std::uint64_t>::max();
  return a * b;
}

// Maps signed values to codes that grow with magnitude: 0, -1, 1, -2 become 0, 1, 2, 3. The shift
// by 63 gives all ones for negative values, which inverts the doubled number.
std::uint64_t zigzag(std::int64_t v) {
  return (static_cast<std::uint64_t>(v) << 1) ^ static_cast<std::uint64_t>(v >> 63);
}

// The lists must stay ascending, because lpc_candidates takes the last entry as the highest order
// it has to prepare. Efforts of 2 and above share the longest list.
std::span<const unsigned> orders_for_effort(unsigned effort) {
  static constexpr unsigned kEffort0[] = {8, 16};
  static constexpr unsigned kEffort1[] = {4, 8, 12, 16, 24, 32};
  static constexpr unsigned kEffort2[] = {2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 24, 28, 32};
  if (effort == 0) return kEffort0;
  if (effort == 1) return kEffort1;
  return kEffort2;
}

unsigned precision_for_width(unsigned e) { return e < 10 ? 12 : (e < 18 ? 14 : 15); }

// Adds one order for each doubling of m from 32, so partitions average at least 16 values: 31
// values give 0, 40 give 1, and 4096 give the maximum of 8.
unsigned highest_partition_order(std::size_t m) {
  unsigned order = 0;
  std::size_t limit = 32;
  while (order < kNacMaxPartitionOrder && m >= limit) {
    ++order;
    limit *= 2;
  }
  return order;
}

// Sum of |second difference| of x, the stereo mode's cost measure.
std::uint64_t second_difference_cost(std::span<const std::int64_t> x) {
  std::uint64_t cost = 0;
  for (std::size_t i = 2; i < x.size(); ++i) {
    const std::uint64_t d = static_cast<std::uint64_t>(x[i]) - 2 * static_cast<std::uint64_t>(x[i - 1]) +
                            static_cast<std::uint64_t>(x[i - 2]);
    // Takes the magnitude in unsigned arithmetic, where even the most negative value has a valid
    // negation. Blocks of fewer than three samples cost 0.
    const std::uint64_t magnitude = (d >> 63) ? (~d + 1) : d;
    cost = sat_add(cost, magnitude);
  }
  return cost;
}

// One priced linear predictor. The residual and plan are kept with the quantised coefficients so
// that the winner can be written without computing it again.
struct LpcCandidate {
  unsigned order = 0;
  unsigned precision = 0;
  unsigned shift = 0;
  std::vector<std::int64_t> coefficients;
  std::vector<std::int64_t> residual;
  RicePartitionPlan plan;
  std::uint64_t bits = 0;
};

// Converting a double outside the 64-bit range is undefined, so such values are clamped first. The
// upper constant rounds to 2^63 as a double, hence the >= comparison.
std::int64_t round_saturated(double t) {
  if (std::isnan(t)) return 0;
  const double r = std::round(t);
  if (r >= 9223372036854775807.0) return std::numeric_limits<std::int64_t>::max();
  if (r <= -9223372036854775808.0) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(r);
}

// Linear-prediction candidates for y (n >= 64), cheapest first not required:
// the caller compares each with its current choice in list order.
std::vector<LpcCandidate> lpc_candidates(std::span<const std::int64_t> y, unsigned e, unsigned effort) {
  std::vector<LpcCandidate> out;
  const std::size_t n = y.size();
  const auto orders = orders_for_effort(effort);
  const std::size_t max_lag = std::min<std::size_t>({orders.back(), n / 2, 32});
  std::vector<double> v(y.begin(), y.end());
  const std::size_t q = n / 4;
  for (std::size_t t = 0; t < q; ++t) {
    // Fades the first and last quarter with a half-cosine so that the block's hard edges disturb
    // the correlation less. With 64 samples, q is 16: the weight is 0 at t = 0 and 0.5 at t = 8,
    // and the middle 32 samples stay as they are.
    const double w = 0.5 - 0.5 * std::cos(std::numbers::pi * static_cast<double>(t) / static_cast<double>(q));
    v[t] *= w;
    v[n - 1 - t] *= w;
  }
  std::vector<double> a_corr(max_lag + 1, 0.0);
  for (std::size_t l = 0; l <= max_lag; ++l) {
    double sum = 0.0;
    for (std::size_t i = 0; i + l < n; ++i) sum += v[i + l] * v[i];
    a_corr[l] = sum;
  }
  // Written so that a NaN also leaves here; the recursion below divides by this energy.
  if (!(a_corr[0] > 0.0)) return out;
  a_corr[0] *= 1.000000001;

  // sets[m-1] holds the coefficients a'[1..m] of order m.
  std::vector<std::vector<double>> sets;
  std::vector<double> a;  // a[1..m] at index 0..m-1
  double err = a_corr[0];
  // Levinson-Durbin recursion: each pass extends the predictor of order m - 1 to order m, so a
  // single run yields the sets for the lower orders too. The new set mixes the old one with its
  // own mirror image, which is why it is built in `next` and not in place.
  for (std::size_t m = 1; m <= max_lag; ++m) {
    double acc = a_corr[m];
    for (std::size_t j = 1; j < m; ++j) acc -= a[j - 1] * a_corr[m - j];
    const double k = acc / err;
    std::vector<double> next(m);
    for (std::size_t j = 1; j < m; ++j) next[j - 1] = a[j - 1] - a[m - j - 1] * k;
    next[m - 1] = k;
    a = next;
    sets.push_back(std::move(next));
    err *= (1.0 - k * k);
    // Stops once almost no error is left to predict, since k would then divide by a value near
    // zero. The current set is already stored; higher orders are skipped below for lack of one.
    if (a_corr[0] * 1e-12 >= err) break;
  }

  const unsigned precision = precision_for_width(e);
  for (unsigned order : orders) {
    if (sets.size() < order) continue;
    const auto& set = sets[order - 1];
    double cmax = 0.0;
    for (double c : set) {
      if (std::isnan(c)) continue;
      cmax = std::max(cmax, std::fabs(c));
    }
    if (!(cmax > 0.0) || !std::isfinite(cmax)) continue;
    // Scales the largest coefficient to nearly fill the signed range. With precision 14 and cmax
    // 1.8, the logarithm's floor is 0 and the shift is 12, so 1.8 becomes 7373, below the limit of
    // 8191. The clamp keeps the shift within its 5-bit field.
    int shift = static_cast<int>(precision) - 2 - static_cast<int>(std::floor(std::log2(cmax)));
    shift = std::clamp(shift, 0, 20);
    const std::int64_t lo = -(std::int64_t{1} << (precision - 1));
    const std::int64_t hi = (std::int64_t{1} << (precision - 1)) - 1;
    LpcCandidate cand;
    cand.order = order;
    cand.precision = precision;
    cand.shift = static_cast<unsigned>(shift);
    double carry = 0.0;
    const double scale = std::ldexp(1.0, shift);
    for (double c : set) {
      // The rounding error moves on to the next coefficient: scaled values 2.4 and 3.3 become 2
      // and, with 0.4 carried over, 4.
      const double t = c * scale + carry;
      const std::int64_t qc = std::clamp(round_saturated(t), lo, hi);
      cand.coefficients.push_back(qc);
      carry = t - static_cast<double>(qc);
    }
    cand.residual.reserve(n - order);
    // Uses the rounded coefficients and the decoder's exact sum and shift, so whatever the
    // quantisation loses ends up in the residual and decoding stays lossless.
    for (std::size_t i = order; i < n; ++i) {
      std::uint64_t sum = 0;
      for (unsigned j = 1; j <= order; ++j) {
        sum += static_cast<std::uint64_t>(cand.coefficients[j - 1]) * static_cast<std::uint64_t>(y[i - j]);
      }
      cand.residual.push_back(nac_sub(y[i], static_cast<std::int64_t>(sum) >> cand.shift));
    }
    cand.plan = plan_rice_partitions(cand.residual);
    // 21 is the sum of the header fields: kind 2, wasted bits 5, order 5, precision 4 and shift 5.
    // Each order then adds one warm-up sample and one coefficient.
    cand.bits = sat_add(21 + static_cast<std::uint64_t>(order) * (e + precision), cand.plan.bits);
    out.push_back(std::move(cand));
  }
  return out;
}

void write_signed(NacBitWriter& writer, std::int64_t value, unsigned width) {
  writer.write_bits(static_cast<std::uint64_t>(value), width);
}

}  // namespace

// Prices each allowed partition order and keeps the cheapest; on a tie the lower order stays.
// Within a partition, a few parameters around the base-2 logarithm of the mean code are tried
// instead of all 32.
RicePartitionPlan plan_rice_partitions(std::span<const std::int64_t> residual) {
  const std::size_t m = residual.size();
  std::vector<std::uint64_t> prefix(m + 1, 0);  // saturating running sums of the codes
  for (std::size_t i = 0; i < m; ++i) prefix[i + 1] = sat_add(prefix[i], zigzag(residual[i]));
  auto range_sum = [&](std::size_t begin, std::size_t end) {
    // A saturated prefix keeps the range at "very large", which is all the estimate needs.
    return prefix[end] == std::numeric_limits<std::uint64_t>::max() ? prefix[end] : prefix[end] - prefix[begin];
  };

  RicePartitionPlan best;
  bool have_best = false;
  const unsigned highest = highest_partition_order(m);
  for (unsigned order = 0; order <= highest; ++order) {
    RicePartitionPlan plan;
    plan.order = order;
    plan.bits = 4;
    const std::uint64_t partitions = std::uint64_t{1} << order;
    for (std::uint64_t i = 0; i < partitions; ++i) {
      const std::size_t begin = nac_partition_start(m, i, order);
      const std::size_t end = nac_partition_start(m, i + 1, order);
      const std::uint64_t g = end - begin;
      std::uint64_t cost = 0;
      unsigned chosen = 0;
      if (g > 0) {
        const std::uint64_t s = range_sum(begin, end);
        const std::uint64_t biased = sat_add(s, g / 2);
        unsigned base = 0;
        // For 300 codes with a mean near 2006, bit_width gives 11 and base is 10, so k = 9, 10 and
        // 11 are priced at 4175, 3887 and 3893 bits, and 10 wins. A mean of zero must skip this
        // line, because bit_width would return 0 and the subtraction would wrap.
        if (biased >= g) base = std::min(static_cast<unsigned>(std::bit_width(biased / g)) - 1, 31u);
        const unsigned first = base > 0 ? base - 1 : 0;
        // Limits k to 31, the largest value its 5-bit field holds.
        const unsigned last = std::min(base, 30u) + 1;
        bool have = false;
        for (unsigned k = first; k <= last; ++k) {
          // Each value takes k remainder bits and a stop bit, and the quotients together take at
          // most s >> k zeros. The estimate can therefore exceed the written size but not fall
          // below it.
          const std::uint64_t c = sat_add(sat_mul(k + 1, g), s >> k);
          if (!have || c < cost) {
            cost = c;
            chosen = k;
            have = true;
          }
        }
      }
      plan.parameters.push_back(static_cast<std::uint8_t>(chosen));
      // An empty partition still pays for its 5-bit parameter, since the decoder reads one for it.
      plan.bits = sat_add(plan.bits, sat_add(5, cost));
    }
    if (!have_best || plan.bits < best.bits) {
      best = std::move(plan);
      have_best = true;
    }
  }
  return best;
}

// The plan must have been made for a residual of this length, because partition bounds are derived
// again from m and the plan's order.
void write_rice_residual(NacBitWriter& writer, std::span<const std::int64_t> residual,
                         const RicePartitionPlan& plan) {
  const std::size_t m = residual.size();
  writer.write_bits(plan.order, kNacPartitionOrderBits);
  const std::uint64_t partitions = std::uint64_t{1} << plan.order;
  for (std::uint64_t i = 0; i < partitions; ++i) {
    const unsigned k = plan.parameters[i];
    writer.write_bits(k, kNacRiceParameterBits);
    const std::size_t end = nac_partition_start(m, i + 1, plan.order);
    for (std::size_t j = nac_partition_start(m, i, plan.order); j < end; ++j) {
      const std::uint64_t u = zigzag(residual[j]);
      std::uint64_t q = u >> k;
      // Long runs of zeros go out in pieces of 32, which leaves a last write of at most 32 bits. A
      // quotient of 70 becomes 32 + 32 zeros and then a 7-bit field holding 1.
      for (; q >= 32; q -= 32) writer.write_bits(0, 32);
      writer.write_bits(1, static_cast<unsigned>(q) + 1);
      writer.write_bits(u, k);
    }
  }
}

// Writes one channel as a single subframe. Needs at least one sample, and samples that fit `width`
// bits. Without fallback, a constant signal is settled first; the other codings then compete on
// estimated bits.
void encode_nac_subframe(NacBitWriter& writer, std::span<const std::int64_t> x, unsigned width,
                         unsigned effort, bool fallback) {
  const std::size_t n = x.size();
  if (!fallback && std::all_of(x.begin(), x.end(), [&](std::int64_t v) { return v == x[0]; })) {
    writer.write_bits(static_cast<unsigned>(NacSubframeKind::Constant), kNacKindBits);
    write_signed(writer, x[0], width);
    return;
  }
  std::uint64_t ored = 0;
  for (std::int64_t v : x) ored |= static_cast<std::uint64_t>(v);
  // OR-ing the samples leaves a bit clear where it is clear in the whole block, so its trailing
  // zeros can be dropped without loss. The cap keeps at least one bit per sample, and silence in
  // fallback mode drops none.
  const unsigned wasted = ored == 0 ? 0 : std::min(static_cast<unsigned>(std::countr_zero(ored)), width - 1);
  const unsigned e = width - wasted;
  std::vector<std::int64_t> y(n);
  for (std::size_t i = 0; i < n; ++i) y[i] = x[i] >> wasted;

  auto write_verbatim = [&] {
    writer.write_bits(static_cast<unsigned>(NacSubframeKind::Verbatim), kNacKindBits);
    writer.write_bits(wasted, kNacWastedBits);
    for (std::int64_t v : y) write_signed(writer, v, e);
  };
  if (fallback) {
    write_verbatim();
    return;
  }

  enum class Choice { Verbatim, Fixed, Lpc } choice = Choice::Verbatim;
  // Verbatim is the price to beat: n samples of e bits plus 2 kind bits and 5 wasted bits. Others
  // must be strictly cheaper, so incompressible input stays verbatim.
  std::uint64_t best_bits = sat_add(sat_mul(n, e), 7);
  unsigned fixed_order = 0;
  std::vector<std::int64_t> fixed_residual;
  RicePartitionPlan fixed_plan;
  std::vector<std::int64_t> residual;
  // An order of at most n - 1 leaves one residual or more; the decoder refuses an order that
  // reaches n.
  const unsigned max_fixed = static_cast<unsigned>(std::min<std::size_t>(n - 1, kNacMaxFixedOrder));
  for (unsigned p = 0; p <= max_fixed; ++p) {
    residual.clear();
    for (std::size_t i = p; i < n; ++i) residual.push_back(nac_sub(y[i], nac_fixed_prediction(y.data() + i, p)));
    RicePartitionPlan plan = plan_rice_partitions(residual);
    // The 10 header bits are kind 2, wasted bits 5 and order 3; p warm-up samples of e bits
    // follow.
    const std::uint64_t bits = sat_add(10 + static_cast<std::uint64_t>(p) * e, plan.bits);
    if (bits < best_bits) {
      best_bits = bits;
      choice = Choice::Fixed;
      fixed_order = p;
      fixed_residual.swap(residual);
      fixed_plan = std::move(plan);
    }
  }
  LpcCandidate best_lpc;
  // From 64 samples on, the highest order of 32 stays well below n.
  if (n >= 64) {
    for (auto& cand : lpc_candidates(y, e, effort)) {
      if (cand.bits < best_bits) {
        best_bits = cand.bits;
        choice = Choice::Lpc;
        best_lpc = std::move(cand);
      }
    }
  }

  switch (choice) {
    case Choice::Verbatim:
      write_verbatim();
      break;
    case Choice::Fixed:
      writer.write_bits(static_cast<unsigned>(NacSubframeKind::Fixed), kNacKindBits);
      writer.write_bits(wasted, kNacWastedBits);
      writer.write_bits(fixed_order, kNacFixedOrderBits);
      for (unsigned i = 0; i < fixed_order; ++i) write_signed(writer, y[i], e);
      write_rice_residual(writer, fixed_residual, fixed_plan);
      break;
    case Choice::Lpc:
      writer.write_bits(static_cast<unsigned>(NacSubframeKind::Lpc), kNacKindBits);
      writer.write_bits(wasted, kNacWastedBits);
      writer.write_bits(best_lpc.order - 1, kNacLpcOrderBits);
      writer.write_bits(best_lpc.precision - 1, kNacLpcPrecisionBits);
      writer.write_bits(best_lpc.shift, kNacLpcShiftBits);
      for (std::int64_t c : best_lpc.coefficients) write_signed(writer, c, best_lpc.precision);
      for (unsigned i = 0; i < best_lpc.order; ++i) write_signed(writer, y[i], e);
      write_rice_residual(writer, best_lpc.residual, best_lpc.plan);
      break;
  }
}

std::vector<std::uint8_t> encode_nac_block(const NacChannels& channels, unsigned bits, unsigned effort,
                                           bool fallback) {
  NacBitWriter writer;
  if (channels.size() == 2 && !fallback) {
    const auto& left = channels[0];
    const auto& right = channels[1];
    const std::size_t n = std::min(left.size(), right.size());
    std::vector<std::int64_t> side(n), mid(n);
    for (std::size_t i = 0; i < n; ++i) {
      side[i] = nac_sub(left[i], right[i]);
      // The halved sum loses its low bit, which the decoder takes back from the side. Left -1 and
      // right 0 give mid -1 and side -1, enough to restore both.
      mid[i] = nac_add(left[i], right[i]) >> 1;
    }
    const std::uint64_t l = second_difference_cost(left), r = second_difference_cost(right);
    const std::uint64_t m = second_difference_cost(mid), s = second_difference_cost(side);
    NacStereoMode mode = NacStereoMode::Independent;
    // Candidates are tried in a fixed order and must be strictly cheaper, so the earlier mode wins
    // a tie.
    std::uint64_t cost = sat_add(l, r);
    if (sat_add(l, s) < cost) { mode = NacStereoMode::LeftSide; cost = sat_add(l, s); }
    if (sat_add(r, s) < cost) { mode = NacStereoMode::SideRight; cost = sat_add(r, s); }
    if (sat_add(m, s) < cost) { mode = NacStereoMode::MidSide; cost = sat_add(m, s); }
    writer.write_bits(static_cast<unsigned>(mode), kNacModeBits);
    switch (mode) {
      case NacStereoMode::Independent:
        encode_nac_subframe(writer, left, bits, effort, false);
        encode_nac_subframe(writer, right, bits, effort, false);
        break;
      case NacStereoMode::LeftSide:
        encode_nac_subframe(writer, left, bits, effort, false);
        // A difference needs one more bit than its inputs: at 16 bits, 32767 - (-32768) = 65535
        // fits a signed value of 17 bits but not of 16.
        encode_nac_subframe(writer, side, bits + 1, effort, false);
        break;
      case NacStereoMode::SideRight:
        encode_nac_subframe(writer, side, bits + 1, effort, false);
        encode_nac_subframe(writer, right, bits, effort, false);
        break;
      case NacStereoMode::MidSide:
        encode_nac_subframe(writer, mid, bits, effort, false);
        encode_nac_subframe(writer, side, bits + 1, effort, false);
        break;
    }
  } else {
    // The decoder expects a mode field in every two-channel block, so fallback writes one as well.
    if (channels.size() == 2) writer.write_bits(static_cast<unsigned>(NacStereoMode::Independent), kNacModeBits);
    for (const auto& ch : channels) encode_nac_subframe(writer, ch, bits, effort, fallback);
  }
  // Padding is added once, after the last subframe, because subframes are packed without gaps.
  writer.pad_to_byte();
  return writer.take_bytes();
}

}  // namespace quobra
