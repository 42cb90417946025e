/*
 * Measures how well a colour stands out from the surfaces behind it and, when that is too little,
 * searches for a lightness that does better. readable_on drives the search: it takes the colour
 * apart into hue, saturation and lightness, rebuilds candidates and rates them with
 * worst_contrast, which blends translucent colours onto each surface first. Colours arrive and
 * leave premultiplied, while the HSL helpers work on straight channels.
 */
#include "skin/text_contrast.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace quobra::skin {

namespace {

// sRGB byte -> linear light, once for every byte.
const std::array<double, 256>& linear_of_byte() {
  // A local static is initialised once even when several threads arrive together, so callers need
  // no lock.
  static const std::array<double, 256> table = [] {
    std::array<double, 256> t{};
    for (int i = 0; i < 256; ++i) {
      const double v = i / 255.0;
      // The curve is linear near black: byte 10 (0.0392) is divided, byte 11 (0.0431) takes the
      // power.
      t[static_cast<std::size_t>(i)] = v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    }
    return t;
  }();
  return table;
}

double ratio_of_luminances(double a, double b) { return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05); }

struct Hsl {
  double h = 0, s = 0, l = 0;  // each 0..1
};

Hsl to_hsl(double r, double g, double b) {
  const double high = std::max({r, g, b}), low = std::min({r, g, b}), range = high - low;
  Hsl out;
  out.l = (high + low) / 2;
  // Greys leave here with hue and saturation 0. This also keeps black and white away from the
  // divisions below, where the divisor would be zero.
  if (range <= 0) return out;
  out.s = out.l > 0.5 ? range / (2 - high - low) : range / (high + low);
  // Adding 6 keeps reds that lean to blue from getting a negative hue: (1, 0, 0.5) gives 5.5,
  // which becomes 0.917 after the division by 6.
  if (high == r) out.h = (g - b) / range + (g < b ? 6 : 0);
  else if (high == g) out.h = (b - r) / range + 2;
  else out.h = (r - g) / range + 4;
  out.h /= 6;
  return out;
}

double hue_channel(double p, double q, double t) {
  // One wrap is enough, because callers pass a hue of 0..1 shifted by at most a third.
  if (t < 0) t += 1;
  if (t > 1) t -= 1;
  if (t < 1.0 / 6) return p + (q - p) * 6 * t;
  if (t < 0.5) return q;
  if (t < 2.0 / 3) return p + (q - p) * (2.0 / 3 - t) * 6;
  return p;
}

CssColor from_hsl(const Hsl& c, float alpha) {
  if (c.s <= 0) {
    const auto v = static_cast<float>(c.l);
    return {v, v, v, alpha};
  }
  // q is the highest channel and p the lowest: lightness 0.5 at full saturation gives 1 and 0.
  const double q = c.l < 0.5 ? c.l * (1 + c.s) : c.l + c.s - c.l * c.s, p = 2 * c.l - q;
  return {static_cast<float>(hue_channel(p, q, c.h + 1.0 / 3)), static_cast<float>(hue_channel(p, q, c.h)),
          static_cast<float>(hue_channel(p, q, c.h - 1.0 / 3)), alpha};
}

// A premultiplied channel back to its straight value, 0..1.
double straight(std::uint8_t channel, std::uint8_t alpha) {
  // Alpha must not be zero; readable_on returns before calling this for such colours. The cap
  // covers a channel larger than its alpha.
  return std::min(1.0, static_cast<double>(channel) / static_cast<double>(alpha));
}

}  // namespace

double relative_luminance(Rgba8 c) {
  const auto& linear = linear_of_byte();
  return 0.2126 * linear[c.r] + 0.7152 * linear[c.g] + 0.0722 * linear[c.b];
}

double contrast_ratio(Rgba8 a, Rgba8 b) { return ratio_of_luminances(relative_luminance(a), relative_luminance(b)); }

Rgba8 over_opaque(Rgba8 top, Rgba8 under) {
  auto blend = [&](std::uint8_t t, std::uint8_t u) {
    // The top channel already contains its alpha, so only the lower one is scaled: 128 at alpha
    // 128 over 255 gives 128 + 127 = 255.
    return static_cast<std::uint8_t>(std::lround(t + u * (1.0 - top.a / 255.0)));
  };
  return {blend(top.r, under.r), blend(top.g, under.g), blend(top.b, under.b), 255};
}

std::vector<Rgba8> text_surfaces(const Palette& p) {
  // Flattened onto black first, because the blends below need an opaque colour underneath.
  const Rgba8 bg = over_opaque(p.bg, {0, 0, 0, 255});
  const Rgba8 top = over_opaque(p.bg_top, bg), bottom = over_opaque(p.bg_bottom, bg);
  return {bg,
          top,
          bottom,
          over_opaque(p.panel, bg),
          over_opaque(p.panel_top, top),
          over_opaque(p.panel_bottom, bottom),
          over_opaque(p.dialog_top, top),
          over_opaque(p.dialog_bottom, bottom)};
}

double worst_contrast(Rgba8 colour, std::span<const Rgba8> surfaces) {
  // Higher than the largest possible ratio of 21, so the first surface replaces it.
  double worst = 99;
  for (Rgba8 surface : surfaces) {
    const Rgba8 shown = colour.a == 255 ? colour : over_opaque(colour, surface);
    worst = std::min(worst, contrast_ratio(shown, surface));
  }
  return worst;
}

Rgba8 readable_on(Rgba8 colour, std::span<const Rgba8> surfaces, double minimum) {
  if (colour.a == 0 || worst_contrast(colour, surfaces) >= minimum) return colour;
  const float alpha = static_cast<float>(colour.a) / 255.0f;
  const Hsl own = to_hsl(straight(colour.r, colour.a), straight(colour.g, colour.a), straight(colour.b, colour.a));
  // Outwards from the colour's own lightness in steps finer than a byte, the
  // nearest lightness that reads wins; of two as near, the one reading better.
  constexpr int kSteps = 1000;
  Rgba8 closest = colour;
  double closest_ratio = worst_contrast(colour, surfaces);
  for (int step = 1; step <= kSteps; ++step) {
    Rgba8 found{};
    double found_ratio = 0;
    for (const int side : {-1, 1}) {
      const double lightness = own.l + side * static_cast<double>(step) / kSteps;
      if (lightness < 0 || lightness > 1) continue;
      // Rated after rounding to bytes, so the ratio that passes is that of the colour actually
      // returned.
      const Rgba8 candidate = to_rgba8(from_hsl({own.h, own.s, lightness}, alpha));
      const double ratio = worst_contrast(candidate, surfaces);
      if (ratio >= minimum && ratio > found_ratio) {
        found = candidate;
        found_ratio = ratio;
      }
      // Remembers the best candidate for the case that none reaches the minimum. Ties keep the
      // earlier one, which is nearer to the original lightness.
      if (ratio > closest_ratio) {
        closest = candidate;
        closest_ratio = ratio;
      }
    }
    // Tested after both sides of a step, so that the darker one does not win just by being tried
    // first.
    if (found_ratio > 0) return found;
  }
  return closest;
}

}  // namespace quobra::skin
