/*
 * Scales a picture in two one-dimensional passes, across and then down, and produces only the
 * requested window. make_taps works out beforehand, for each axis, which source pixels feed each
 * output pixel and with what weight. resample_window then goes through the output rows and asks
 * for source rows as their taps need them; each is resampled across once and kept as floats in a
 * small ring. Values are rounded to bytes only after the second pass, so overshoot from negative
 * weights is not clipped in between.
 */
#include "picture/lanczos_resampler.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

namespace quobra {
namespace {

constexpr double kSupport = 3.0;

// The windowed sinc, 1 at the centre and 0 from ±3 outwards. Zero is handled apart because the
// formula would divide by it.
double lanczos3(double x) {
  if (x == 0.0) return 1.0;
  if (x <= -kSupport || x >= kSupport) return 0.0;
  const double px = std::numbers::pi * x;
  return kSupport * std::sin(px) * std::sin(px / kSupport) / (px * px);
}

// For each output position of one axis: the source indices it reads (edge
// pixels repeated) and their normalised weights.
struct Taps {
  // Holds one entry more than there are outputs, so that first[o + 1] closes the last range too.
  std::vector<std::uint32_t> first;  // per output: offset into index/weight
  std::vector<std::uint32_t> index;
  std::vector<float> weight;
  std::uint32_t widest = 0;  // most taps of any output
  std::uint32_t count(std::size_t o) const { return first[o + 1] - first[o]; }
};

Taps make_taps(std::uint32_t source_length, std::uint64_t scaled_length, std::uint64_t offset, std::uint32_t length) {
  Taps taps;
  taps.first.push_back(0);
  const bool identity = scaled_length == source_length;
  const double scale = static_cast<double>(scaled_length) / source_length;
  // When shrinking, the filter is stretched over the source so that every source pixel counts;
  // when enlarging it keeps its own width. At half size the scale is 0.5 and the reach 6 source
  // pixels to each side.
  const double filter_scale = std::min(scale, 1.0);
  const double reach = kSupport / filter_scale;
  const auto last = static_cast<std::int64_t>(source_length) - 1;
  for (std::uint32_t i = 0; i < length; ++i) {
    const std::uint64_t o = offset + i;
    if (identity) {
      taps.index.push_back(static_cast<std::uint32_t>(std::min<std::uint64_t>(o, source_length - 1)));
      taps.weight.push_back(1.0f);
    } else {
      // Pixel centres lie at half positions, hence the two halves. At half size output 0 has its
      // centre at 0.5 / 0.5 - 0.5 = 0.5, midway between source pixels 0 and 1.
      const double centre = (static_cast<double>(o) + 0.5) / scale - 0.5;
      // Both ends are exclusive, as the weight there is 0. Centre 0.5 with reach 6 gives -5 to 6,
      // twelve taps, of which -5 to -1 are clamped to pixel 0 below.
      const auto from = static_cast<std::int64_t>(std::floor(centre - reach)) + 1;
      const auto to = static_cast<std::int64_t>(std::ceil(centre + reach)) - 1;
      const std::size_t begin = taps.weight.size();
      double sum = 0;
      for (std::int64_t j = from; j <= to; ++j) {
        const double w = lanczos3((static_cast<double>(j) - centre) * filter_scale);
        if (w == 0.0) continue;
        taps.index.push_back(static_cast<std::uint32_t>(std::clamp<std::int64_t>(j, 0, last)));
        taps.weight.push_back(static_cast<float>(w));
        sum += w;
      }
      if (taps.weight.size() == begin) {  // cannot happen with Lanczos3, kept for safety
        taps.index.push_back(static_cast<std::uint32_t>(std::clamp<std::int64_t>(std::llround(centre), 0, last)));
        taps.weight.push_back(1.0f);
        sum = 1.0;
      }
      // Dividing by the sum makes the weights add up to 1, so an even area keeps its brightness,
      // also where edge pixels are repeated.
      for (std::size_t k = begin; k < taps.weight.size(); ++k) taps.weight[k] = static_cast<float>(taps.weight[k] / sum);
    }
    taps.first.push_back(static_cast<std::uint32_t>(taps.weight.size()));
    taps.widest = std::max(taps.widest, taps.count(i));
  }
  return taps;
}

// The negative lobes can push a sum below 0 or above 255 beside sharp edges, so it is clamped
// before the cast.
std::uint8_t to_byte(float v) { return static_cast<std::uint8_t>(std::clamp(std::lround(v), 0L, 255L)); }

// Any number of interleaved channels, each resampled on its own.
template <typename Picture, std::uint32_t kChannels>
Picture resample_window(const Picture& source, const ResampleWindow& window, const std::atomic<bool>* stop) {
  const Taps columns = make_taps(source.width, window.scaled_width, window.left, window.width);
  const Taps rows = make_taps(source.height, window.scaled_height, window.top, window.height);
  const std::size_t row_floats = static_cast<std::size_t>(window.width) * kChannels;

  // Source rows resampled across, kept in a ring: successive output rows read
  // ever later source rows, so a row pushed out is never needed again. The
  // span of one output row's taps is at most `widest` distinct rows, plus
  // repeats of the edge row.
  const std::uint32_t slots = rows.widest + 1;
  std::vector<float> ring(static_cast<std::size_t>(slots) * row_floats);
  std::vector<std::int64_t> held(slots, -1);
  // Gives source row y resampled across, computing it only if its slot holds another row. The
  // pointer is good until a later call reuses the slot; the loop below uses each line before
  // asking for the next.
  auto across = [&](std::uint32_t y) -> const float* {
    float* out = ring.data() + static_cast<std::size_t>(y % slots) * row_floats;
    if (held[y % slots] == y) return out;
    held[y % slots] = y;
    const std::uint8_t* in = source.pixels.data() + static_cast<std::size_t>(y) * source.width * kChannels;
    for (std::uint32_t x = 0; x < window.width; ++x) {
      float acc[kChannels] = {};
      for (std::uint32_t k = columns.first[x]; k < columns.first[x + 1]; ++k) {
        const std::uint8_t* p = in + static_cast<std::size_t>(columns.index[k]) * kChannels;
        const float w = columns.weight[k];
        for (std::uint32_t c = 0; c < kChannels; ++c) acc[c] += w * p[c];
      }
      for (std::uint32_t c = 0; c < kChannels; ++c) out[kChannels * x + c] = acc[c];
    }
    return out;
  };

  Picture result;
  result.width = window.width;
  result.height = window.height;
  result.pixels.assign(static_cast<std::size_t>(window.width) * window.height * kChannels, 0);
  // One accumulator for the whole row: each tap adds a complete line, so the ring is read in
  // memory order.
  std::vector<float> sum(row_floats);
  for (std::uint32_t y = 0; y < window.height; ++y) {
    // One output row of a large downscale reads many source rows.
    if (stop_asked(stop)) return Picture{};
    std::fill(sum.begin(), sum.end(), 0.0f);
    for (std::uint32_t k = rows.first[y]; k < rows.first[y + 1]; ++k) {
      const float* line = across(rows.index[k]);
      const float w = rows.weight[k];
      for (std::size_t i = 0; i < row_floats; ++i) sum[i] += w * line[i];
    }
    std::uint8_t* out = result.pixels.data() + static_cast<std::size_t>(y) * row_floats;
    for (std::size_t i = 0; i < row_floats; ++i) out[i] = to_byte(sum[i]);
  }
  return result;
}

}  // namespace

RgbPicture resample_lanczos3_window(const RgbPicture& source, const ResampleWindow& window,
                                    const std::atomic<bool>* stop) {
  return resample_window<RgbPicture, 3>(source, window, stop);
}

RgbaPicture resample_lanczos3_window(const RgbaPicture& source, const ResampleWindow& window,
                                     const std::atomic<bool>* stop) {
  return resample_window<RgbaPicture, 4>(source, window, stop);
}

}  // namespace quobra
