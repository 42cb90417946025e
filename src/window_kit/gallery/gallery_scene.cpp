/*
 * Paints one test picture of fonts, backgrounds, strokes, meshes, clips and skinned controls, then
 * judges a read-back of it. The painting pass builds its textures and skin tiles when they are
 * missing and keeps them in the scene for later frames. Positions are fixed numbers in points, so
 * the patches painted last land where the checker looks for them. The checker works out the
 * colours it wants from the same constants the painting used, which means moving or recolouring a
 * patch changes both sides together. It needs the pixels-per-point value the frame was drawn with
 * to turn those points into pixels.
 */
#include "window_kit/gallery/gallery_scene.h"

#include <cmath>
#include <fmt/format.h>
#include <numbers>

#include "i18n/translate.h"
#include "skin/builtin_skins.h"
#include "window_kit/label_painting.h"
#include "window_kit/skin_buttons.h"
#include "window_kit/skinned_primitives.h"
#include "window_kit/toolkit_style.h"
#include "window_kit/window_background.h"
#include "window_kit/window_icon.h"

namespace quobra {
namespace {

using namespace toolkit;

constexpr Rgba8 kPanel{22, 26, 38, 255};
constexpr Rgba8 kText{232, 238, 248, 255};
constexpr Rgba8 kAccent{30, 155, 255, 255};
constexpr Rgba8 kDim{120, 130, 150, 255};

// The fixed patches the checks read back.
constexpr Rect kUnderPatch{{530, 16}, {600, 54}};
// Must stay inside kUnderPatch: the check reads this patch's centre, (565, 35), and expects kUnder
// to show through there.
constexpr Rect kOverPatch{{545, 24}, {585, 46}};
constexpr Rgba8 kUnder{40, 80, 120, 255};
constexpr Rgba8 kOver{100, 50, 0, 128};  // premultiplied: half-transparent orange
constexpr Vec2 kGlowCentre{565, 98};
constexpr float kGlowRadius = 28;
constexpr Rgba8 kGlowCore{255, 128, 0, 255};

// Adding 127 before dividing by 255 rounds to the nearest step instead of down: 200 at alpha 128
// is 25600 / 255 = 100.39 and gives 100. At alpha 255 the colour comes back unchanged, and at
// alpha 0 it becomes zero.
Rgba8 premultiplied(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a) {
  auto m = [a](std::uint8_t v) { return static_cast<std::uint8_t>((v * a + 127) / 255); };
  return {m(r), m(g), m(b), a};
}

// A fan of 64 triangles around one centre vertex. The centre carries the full colour and the rim
// is transparent, so interpolation across the triangles makes the fade without a texture. All
// vertices have the same uv because the mesh sets none.
Mesh glow_disc(Vec2 centre, float radius, Rgba8 core) {
  Mesh m;
  m.vertices.push_back({centre, {}, core});
  constexpr int kRim = 64;
  for (int k = 0; k < kRim; ++k) {
    float angle = 2 * std::numbers::pi_v<float> * static_cast<float>(k) / kRim;
    m.vertices.push_back({{centre.x + radius * std::cos(angle), centre.y + radius * std::sin(angle)}, {}, kTransparent});
  }
  // Vertex 0 is the centre and the rim is 1 to 64. The remainder closes the ring: k = 1 joins 1 to
  // 2, and k = 64 joins 64 back to 1.
  for (std::uint32_t k = 1; k <= kRim; ++k) m.indices.insert(m.indices.end(), {0, k, k % kRim + 1});
  return m;
}

void label(ToolkitContext& ctx, Painter& p, std::string_view text, const FontId& font, Vec2 at, Rgba8 colour,
           float spacing = 0) {
  auto layout = ctx.layout_line(text, font, spacing);
  p.text(*layout, at, colour);
}

}  // namespace

void GalleryScene::paint(ToolkitContext& ctx, Painter& p) {
  // Both textures hang on icon_ alone, so they are made together once. While icon_ stays empty,
  // the next paint builds and uploads them again.
  if (!icon_) {
    auto icon = make_window_icon();
    // The icon is straight alpha; textures are premultiplied.
    for (std::size_t i = 0; i < icon.pixels.size(); i += 4) {
      auto px = premultiplied(icon.pixels[i], icon.pixels[i + 1], icon.pixels[i + 2], icon.pixels[i + 3]);
      icon.pixels[i] = px.r, icon.pixels[i + 1] = px.g, icon.pixels[i + 2] = px.b;
    }
    icon_ = ctx.upload_rgba_texture("window-icon", icon);
    RgbaImage gradient{64, 1, std::vector<std::uint8_t>(64 * 4)};
    for (std::uint32_t x = 0; x < 64; ++x) {
      auto px = premultiplied(static_cast<std::uint8_t>(x * 4), 90, static_cast<std::uint8_t>(255 - x * 4), 255);
      gradient.pixels[x * 4] = px.r, gradient.pixels[x * 4 + 1] = px.g, gradient.pixels[x * 4 + 2] = px.b,
      gradient.pixels[x * 4 + 3] = 255;
    }
    gradient_ = ctx.upload_rgba_texture("gallery-gradient", gradient);
  }
  // Tiles stand in the order the built-in list has them, not in the order of this condition. An id
  // that is absent from the list just leaves fewer tiles.
  if (tiles_.empty())
    for (const auto& skin : skin::build_builtin_skins())
      if (skin->id == "felmora" || skin->id == "pizza" || skin->id == "america") tiles_.push_back(skin);
  apply_skin_style(ctx);
  const Rect screen = p.clip();
  p.fill_rounded_rect({{0, 0}, screen.max}, 14, kPanel);
  p.stroke_rounded_rect({{0, 0}, screen.max}, 14, {1, {60, 70, 90, 255}}, StrokeSide::Inside);

  // Every family at several sizes.
  float y = 12;
  // The four rows start at y = 12, 46, 80 and 114 and leave y at 148, from which the labels below
  // are placed. Within a row, x moves by the measured width plus 10, so sizes don't overlap
  // whatever the font's widths are.
  for (const char* family : {"display-light", "display", "ui-light", "ui"}) {
    float x = 12;
    for (float size : {7.0f, 10.0f, 13.0f, 18.0f, 26.0f}) {
      auto layout = ctx.layout_line(fmt::format("{} {:g}", family, size), {family, size});
      p.text(*layout, {x, y}, kText);
      x += layout->size.x + 10;
    }
    y += 34;
  }
  label(ctx, p, "Aa 84", {"display-light", 84}, {12, y - 6}, kText);
  label(ctx, p, "LETTER SPACING 0", {"ui", 11}, {220, y + 6}, kDim);
  label(ctx, p, "LETTER SPACING 1.5", {"ui", 11}, {220, y + 24}, kDim, 1.5f);
  label(ctx, p, "LETTER SPACING 4", {"ui", 11}, {220, y + 42}, kDim, 4);
  label(ctx, p, "压缩文件，解压到这里", {"ui", 16}, {220, y + 62}, kText);
  // The byte 0xFF can't occur in UTF-8, so this line shows how layout copes with broken text. The
  // space after it matters: a hex digit there would be read as part of the escape.
  label(ctx, p, "Invalid \xff bytes", {"ui-light", 13}, {220, y + 86}, kDim);

  auto paragraph = ctx.layout_paragraph(
      "Centred paragraphs wrap at the width and keep a line height of 1.45 times the size.", {"ui-light", 12},
      {170, true});
  // Outlines the size the layout reports, which makes text that strays outside its measured box
  // visible.
  p.stroke_rounded_rect(rect_from_size({420, y}, paragraph->size), 0, {1, {60, 70, 90, 255}}, StrokeSide::Outside);
  p.text(*paragraph, {420, y}, kText);

  // Backgrounds: a layered skin, a busy pattern and a painted scene.
  float tx = 12;
  for (const auto& skin : tiles_) {
    Rect tile{{tx, 262}, {tx + 128, 318}};
    paint_window_background(ctx, p, *skin, tile, 10);
    paint_fitted_text(ctx, p, true, skin->name, {"ui", 10}, tile.centre().x, tile.max.y - 9, 120, kText);
    tx += 136;
  }
  // Catalogue rows in scripts that are shaped (ar, hi, bn) and in Chinese.
  const LanguageIndex shown = CURRENT_LANGUAGE.load();
  float ty = 246;
  for (LanguageIndex language : {LanguageIndex{4}, LanguageIndex{2}, LanguageIndex{6}, LanguageIndex{1}}) {
    // tr() follows this program-wide setting, so each row's words have to be fetched while its
    // language is set. The value saved above goes back after the loop; without that, the rest of
    // the program would stay in the last language listed here.
    CURRENT_LANGUAGE = language;
    std::string row = tr("Extract") + "  ·  " + tr("Cancel");
    paint_fitted_text(ctx, p, false, row, {"ui", 13}, 430, ty, 180, kText);
    ty += 21;
  }
  CURRENT_LANGUAGE = shown;

  // Both stroke sides on the same rectangle: the thin line is its edge.
  const float row = 330;
  Rect a{{16, row}, {96, row + 60}}, b{{116, row}, {196, row + 60}};
  p.stroke_rounded_rect(a, 12, {6, kAccent}, StrokeSide::Inside);
  p.stroke_rounded_rect(a, 12, {1, kText}, StrokeSide::Inside);
  p.stroke_rounded_rect(b, 12, {6, kAccent}, StrokeSide::Outside);
  p.stroke_rounded_rect(b, 12, {1, kText}, StrokeSide::Inside);
  label(ctx, p, "inside", {"ui-light", 10}, {30, row + 66}, kDim);
  label(ctx, p, "outside", {"ui-light", 10}, {130, row + 66}, kDim);

  p.fill_circle({236, row + 30}, 22, {200, 60, 90, 255});
  p.stroke_circle({236, row + 30}, 26, {2, kText});
  p.line_segment({270, row}, {300, row + 60}, {3, kAccent});
  std::vector<Vec2> zigzag{{306, row + 60}, {316, row}, {326, row + 60}, {336, row}, {346, row + 60}};
  p.polyline(zigzag, {2, kText});
  std::vector<Vec2> triangle{{356, row + 60}, {380, row}, {404, row + 60}};
  p.closed_path(triangle, {2, {120, 220, 140, 255}});
  std::vector<Vec2> star;
  // Ten corners 36 degrees apart, alternating between radius 32 and 13, make five points. Starting
  // at minus a quarter turn puts the first corner straight up, at (446, 330), because y grows
  // downwards.
  for (int k = 0; k < 10; ++k) {
    float angle = -std::numbers::pi_v<float> / 2 + static_cast<float>(k) * std::numbers::pi_v<float> / 5;
    float r = k % 2 ? 13.0f : 32.0f;
    star.push_back({446 + r * std::cos(angle), row + 32 + r * std::sin(angle)});
  }
  p.fill_polygon(star, {250, 200, 60, 255});

  // A uv mesh over a gradient texture, and the icon tinted.
  Mesh quad;
  quad.texture = gradient_;
  quad.vertices = {{{486, row}, {0, 0}, kOpaqueWhite}, {{606, row}, {1, 0}, kOpaqueWhite},
                   {{606, row + 28}, {1, 1}, kOpaqueWhite}, {{486, row + 28}, {0, 1}, kOpaqueWhite}};
  // Two triangles that share the diagonal from corner 0 to corner 2.
  quad.indices = {0, 1, 2, 0, 2, 3};
  p.mesh(quad);
  p.image(icon_, {{486, row + 32}, {518, row + 64}}, {{0, 0}, {1, 1}}, kOpaqueWhite);
  // The tint is premultiplied as well, giving 110 in all four channels. That scales colour and
  // alpha alike, to about 43%; white with only its alpha lowered would leave the colours too
  // bright for their alpha.
  p.image(icon_, {{524, row + 32}, {556, row + 64}}, {{0, 0}, {1, 1}}, premultiplied(255, 255, 255, 110));

  // Intersected clips: only the overlap of the two clip rectangles shows.
  {
    // The outer clip spans x 560 to 600 and y 362 to 394, the inner one x 580 to 640 and y 350 to
    // 382. What remains of the fill is the square from (580, 362) to (600, 382). The braces end
    // both scopes before the controls are painted.
    ClipScope outer(p, {{560, row + 32}, {600, row + 64}});
    ClipScope inner(p, {{580, row + 20}, {640, row + 52}});
    p.fill_rounded_rect({{540, row}, {620, row + 90}}, 0, kAccent);
  }

  // Skinned controls: pills at rest and selected, a gradient panel, an icon button.
  paint_gradient_rect(p, {{330, 404}, {610, 436}}, {40, 60, 100, 255}, {10, 14, 24, 255}, 10);
  const char* levels[] = {"Fast", "Medium", "Best"};
  for (int k = 0; k < 3; ++k) {
    float x = 340 + static_cast<float>(k) * 76;
    // The choice is kept in the scene, so it carries over to later frames.
    if (skin_pill_button(ctx, p, {{x, 408}, {x + 70, 432}}, levels[k], k == selected_, levels[k])) selected_ = k;
  }
  auto [icon, icon_colour] = skin_icon_button(ctx, p, {{574, 408}, {598, 432}}, "gallery-icon");
  (void)icon;
  p.stroke_circle({586, 420}, 6, {1.5f, icon_colour});

  // The fixed patches of the pixel checks.
  p.fill_rounded_rect(kUnderPatch, 0, kUnder);
  p.fill_rounded_rect(kOverPatch, 0, kOver);
  // An opaque black ground, 4 points wider than the glow on each side. Over black the blend adds
  // nothing, so the pixel read back is the glow's own premultiplied colour.
  p.fill_rounded_rect({{kGlowCentre.x - 32, kGlowCentre.y - 32}, {kGlowCentre.x + 32, kGlowCentre.y + 32}}, 0,
                      {0, 0, 0, 255});
  p.mesh(glow_disc(kGlowCentre, kGlowRadius, kGlowCore));
}

std::vector<std::string> check_gallery_pixels(const RgbaImage& frame, float ppp) {
  std::vector<std::string> failures;
  auto at = [&](float px, float py) {
    std::uint32_t x = static_cast<std::uint32_t>(px), yy = static_cast<std::uint32_t>(py);
    std::array<int, 3> out{-1, -1, -1};
    // A point outside the frame keeps the -1 values, which are too far from the wanted colours to
    // pass, so a frame that is too small fails the check rather than being read out of bounds.
    if (x >= frame.width || yy >= frame.height) return out;
    const auto* p = &frame.pixels[(std::size_t{yy} * frame.width + x) * 4];
    return std::array<int, 3>{p[0], p[1], p[2]};
  };
  auto expect = [&](const char* what, std::array<int, 3> got, std::array<double, 3> want, double tolerance) {
    for (int c = 0; c < 3; ++c)
      if (std::abs(got[c] - want[c]) > tolerance) {
        // One line per patch is enough, as it lists all three channels; the loop stops at the
        // first one that is off.
        failures.push_back(fmt::format("{}: got ({}, {}, {}), want ({:.1f}, {:.1f}, {:.1f}) within {}", what, got[0],
                                       got[1], got[2], want[0], want[1], want[2], tolerance));
        return;
      }
  };
  // Premultiplied "over": source + destination × (1 − source alpha).
  Vec2 c = kOverPatch.centre();
  // With alpha 128 this is 0.498, so the wanted colour is about (119.9, 89.8, 59.8). The tolerance
  // of 1 leaves room for rounding to whole steps.
  double keep = 1 - kOver.a / 255.0;
  expect("half-transparent fill", at(c.x * ppp, c.y * ppp),
         {kOver.r + kUnder.r * keep, kOver.g + kUnder.g * keep, kOver.b + kUnder.b * keep}, 1.0);
  // The glow fades linearly in premultiplied form: halfway out it is half the core.
  float sx = std::floor((kGlowCentre.x + kGlowRadius / 2) * ppp) + 0.5f;
  float sy = std::floor(kGlowCentre.y * ppp) + 0.5f;
  // Measures from the centre of the pixel actually read, not from the ideal midpoint. At one pixel
  // per point that is (579.5, 98.5), 14.51 from the glow's centre, so f is 0.482 and red should be
  // about 122.9 rather than 127.5.
  double d = std::hypot(sx / ppp - kGlowCentre.x, sy / ppp - kGlowCentre.y);
  double f = 1 - d / kGlowRadius;
  expect("glow midpoint", at(sx, sy), {kGlowCore.r * f, kGlowCore.g * f, kGlowCore.b * f}, 2.0);
  return failures;
}

}  // namespace quobra
