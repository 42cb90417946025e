#pragma once
// How well a coloured text reads on what it is drawn on, by the WCAG 2
// contrast ratio, and the text form of a colour that reads: the same hue and
// saturation at the lightness nearest to the colour's own that reaches the
// ratio asked for. Pure functions, any thread.

#include <span>
#include <vector>

#include "skin/palette.h"

namespace quobra::skin {

// The ratio the palette's coloured texts (status words, results, links,
// warnings, errors) reach on every surface they are drawn on.
inline constexpr double kColouredTextContrast = 3.0;

// WCAG 2 relative luminance, 0 (black) to 1 (white), of the red, green and
// blue bytes taken as sRGB; alpha is not looked at.
double relative_luminance(Rgba8 colour);
// (lighter + 0.05) / (darker + 0.05) of two colours' luminances: 1 to 21.
double contrast_ratio(Rgba8 a, Rgba8 b);
// A premultiplied colour laid over an opaque one, as the painter blends;
// opaque.
Rgba8 over_opaque(Rgba8 top, Rgba8 under);

// The opaque colours a skin lays its text on: the window background, both
// ends of its gradient, the panel colour on the background, the panel and
// dialog cards' two ends each over the end of the window it sits by.
std::vector<Rgba8> text_surfaces(const Palette& palette);

// The lowest ratio of the colour, laid over each surface, to that surface
// (99 for no surface).
double worst_contrast(Rgba8 colour, std::span<const Rgba8> surfaces);

// The colour itself when it reaches `minimum` on every surface. Otherwise
// the colour of the same hue, saturation and alpha whose lightness (HSL) is
// nearest to its own and reaches it; when no lightness does, the one that
// comes closest. A fully transparent colour is returned as it is.
Rgba8 readable_on(Rgba8 colour, std::span<const Rgba8> surfaces, double minimum);

}  // namespace quobra::skin
