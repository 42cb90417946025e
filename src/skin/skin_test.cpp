/*
 * Checks the conversion from CSS colours to premultiplied bytes and the palette that build_skin
 * derives from a map of skin variables. Most tests pass a small map to build_skin and compare
 * palette fields with expected colours, so they pin down which variable wins and what is used when
 * it is absent or unreadable. Expected values written as CSS go through the same parser and
 * conversion as the palette, while the literal Rgba8 values check the arithmetic independently.
 */
#include "skin/skin.h"

#include <gtest/gtest.h>

#include <cmath>

namespace quobra::skin {
namespace {

// The parse result is dereferenced unchecked, so the text given here must be a colour the parser
// accepts.
Rgba8 rgba8_of(const char* css) { return to_rgba8(*parse_css_color(css)); }

TEST(Palette, ToRgba8RoundsAndPremultipliesLikeTheToolkit) {
  struct Case {
    CssColor in;
    Rgba8 want;
  };
  // Channels are multiplied by alpha before rounding: green 0.5 at alpha 0.5 is 63.75, hence 64,
  // and alpha itself is 127.5, hence 128. Values outside 0..1 are clamped, infinities included,
  // and NaN counts as 0, so a NaN alpha clears the whole colour.
  const Case cases[] = {
      {{1, 0.5f, 0, 0.5f}, {128, 64, 0, 128}},
      {{1, 1, 1, 0}, {0, 0, 0, 0}},
      {{0.2f, 0.4f, 0.6f, 1}, {51, 102, 153, 255}},
      {{-1, 2, 0.5f, 1}, {0, 255, 128, 255}},
      {{NAN, INFINITY, -INFINITY, 1}, {0, 255, 0, 255}},
      {{1, 1, 1, NAN}, {0, 0, 0, 0}},
      {{1, 1, 1, 1.0f / 255}, {1, 1, 1, 1}},
  };
  for (const Case& c : cases) EXPECT_EQ(to_rgba8(c.in), c.want);
}

TEST(Palette, EmptyVariablesResolveFromTheDefaultTable) {
  const Skin skin = build_skin("x", "X", true, false, {});
  const Palette& p = skin.palette;
  EXPECT_EQ(p.bg, rgba8_of("#0b151c"));
  EXPECT_EQ(p.bg_top, p.bg);  // only the skin's own "bg-alt" counts, not the table's
  EXPECT_EQ(p.bg_bottom, p.bg);
  EXPECT_EQ(p.panel_top, rgba8_of("#112430"));
  EXPECT_EQ(p.dialog_bottom, rgba8_of("#122733"));
  EXPECT_EQ(p.accent_soft, rgba8_of("#3fb8a6"));
  EXPECT_EQ(p.accent_hover, p.accent);
  EXPECT_EQ(p.track, rgba8_of("#1f3a49"));
  EXPECT_EQ(p.marked, rgba8_of("#f2b84b"));
  EXPECT_EQ(p.icon_file, rgba8_of("#8fa2ad"));
  EXPECT_EQ(p.glow_strength, 0);
  // The default radius is 10 and the scale is measured against 14, as the "14px" case of
  // GlowAndRadius, which gives exactly 1, also shows.
  EXPECT_FLOAT_EQ(p.radius_scale, 10.0f / 14.0f);
  EXPECT_TRUE(skin.layers.empty());
  EXPECT_FALSE(p.is_default || skin.busy_background || skin.has_scene);
}

TEST(Palette, FallbacksBetweenVariables) {
  // Two kinds of fallback meet here: an unreadable "accent" goes to the default table, but an
  // unreadable "bg-alt" goes to the skin's own "bg", which makes the top black.
  SkinVars vars{{"accent", "nonsense"}, {"bg", "#000"}, {"bg-alt", "what"}, {"track", "#fff"}};
  Palette p = build_skin("x", "X", true, false, vars).palette;
  EXPECT_EQ(p.accent, rgba8_of("#3fb8a6"));
  EXPECT_EQ(p.accent_soft, rgba8_of("#3fb8a6"));
  EXPECT_EQ(p.bg_top, (Rgba8{0, 0, 0, 255}));
  EXPECT_EQ(p.track, (Rgba8{255, 255, 255, 255}));
  vars["bg-alt"] = "#00f";
  EXPECT_EQ(build_skin("x", "X", true, false, vars).palette.bg_top, (Rgba8{0, 0, 255, 255}));
}

TEST(Palette, BackgroundEndsGiveTheVerticalPairs) {
  SkinVars vars{{"bg", "#000"}, {"bg-alt", "#222"}};
  // The radial layer comes first but has no vertical ends, so the pair is taken from the linear
  // gradient behind it. Both layers are still kept for drawing.
  vars["app-bg"] =
      "radial-gradient(1200px 600px at 50% -10%, rgba(95,196,255,.16), transparent 60%), "
      "linear-gradient(180deg, #102658 0%, #04091C 100%)";
  Skin skin = build_skin("x", "X", true, false, vars);
  EXPECT_EQ(skin.palette.bg_top, rgba8_of("#102658"));
  EXPECT_EQ(skin.palette.bg_bottom, rgba8_of("#04091C"));
  EXPECT_EQ(skin.layers.size(), 2u);

  // One transparent end rejects the whole pair: the opaque #102658 is dropped too, and the ends
  // come from "bg-alt" and "bg" instead.
  vars["app-bg"] = "linear-gradient(#102658, transparent)";
  skin = build_skin("x", "X", true, false, vars);
  EXPECT_EQ(skin.palette.bg_top, rgba8_of("#222"));
  EXPECT_EQ(skin.palette.bg_bottom, rgba8_of("#000"));

  // Panels take their ends at any alpha, premultiplied.
  vars["panel-bg"] = "linear-gradient(rgba(255,255,255,.5), rgba(0,0,255,.5))";
  skin = build_skin("x", "X", true, false, vars);
  EXPECT_EQ(skin.palette.panel_top, (Rgba8{128, 128, 128, 128}));
  EXPECT_EQ(skin.palette.panel_bottom, (Rgba8{0, 0, 128, 128}));
  // "panel-bg" does not reach the dialog colours, which stay at their default.
  EXPECT_EQ(skin.palette.dialog_top, rgba8_of("#122733"));
}

TEST(Palette, GlowAndRadius) {
  struct Case {
    const char* glow;
    const char* radius;
    float strength, scale;
  };
  // Glow strength follows the alpha of the colour, with .55 as full strength: .275 gives 0.5, and
  // the opaque #fff is capped at 1. A radius counts with or without "px", 50% gives scale 0, and
  // one that does not read falls back to 10.
  const Case cases[] = {
      {"rgba(30,155,255,.55)", "50%", 1, 0},
      {"rgba(0,0,0,.275)", "12", 0.5f, 12.f / 14},
      {"not a colour", "wide", 0, 10.f / 14},
      {"#fff", "14px", 1, 1},
      // "inf"/"nan" read as numbers; such a radius is taken as one that does not read.
      {"rgba(0,0,0,nan)", "infpx", 0, 10.f / 14},
      {"transparent", "nan", 0, 10.f / 14},
  };
  for (const Case& c : cases) {
    const Palette p = build_skin("x", "X", true, false, {{"glow", c.glow}, {"radius", c.radius}}).palette;
    EXPECT_FLOAT_EQ(p.glow_strength, c.strength) << c.glow;
    EXPECT_FLOAT_EQ(p.radius_scale, c.scale) << c.radius;
  }
}

TEST(Palette, ShadesDarkLightAndDefault) {
  // #646464 is 100 in every channel, so the dark shades of 55 and 40 are 55 % and 40 % of the
  // background. The light skin takes its shade from the panel and has a deep shade lighter than
  // the background.
  const SkinVars vars{{"bg", "#646464"}, {"panel", "#102030"}, {"marked", "#000"}};
  const Palette dark = build_skin("x", "X", true, false, vars).palette;
  EXPECT_EQ(dark.shade, (Rgba8{55, 55, 55, 255}));
  EXPECT_EQ(dark.shade_deep, (Rgba8{40, 40, 40, 255}));
  const Palette light = build_skin("x", "X", false, false, vars).palette;
  EXPECT_EQ(light.shade, rgba8_of("#102030"));
  EXPECT_EQ(light.shade_deep, (Rgba8{147, 147, 147, 255}));
  // The id "felmora" brings fixed shades and a fixed marked colour that override the variables,
  // here the black "marked". The id is compared with case, as the last check shows.
  const Palette felmora = build_skin("felmora", "F", true, false, vars).palette;
  EXPECT_TRUE(felmora.is_default);
  EXPECT_EQ(felmora.marked, (Rgba8{255, 196, 92, 255}));
  EXPECT_EQ(felmora.shade, (Rgba8{2, 8, 26, 255}));
  EXPECT_EQ(felmora.shade_deep, (Rgba8{1, 4, 14, 255}));
  EXPECT_FALSE(build_skin("Felmora", "F", true, false, vars).palette.is_default);
}

TEST(Palette, BusyBackgroundAndSceneFlags) {
  struct Case {
    const char* app_bg;
    bool busy;
  };
  // The first row is busy: an opaque dot of 13px in a repeating radial tile. The rows after it
  // fail through a smaller dot, a translucent colour, no tile size, a linear gradient and a stop
  // given in percent.
  const Case cases[] = {
      {"radial-gradient(circle at 30px 30px, #B8331F 0 13px, transparent 15px) 0 0 / 120px 120px", true},
      {"radial-gradient(circle at 30px 30px, #B8331F 0 7px, transparent 15px) 0 0 / 120px 120px", false},
      {"radial-gradient(circle at 30px 30px, rgba(0,0,0,.5) 0 13px, transparent 15px) 0 0 / 120px 120px", false},
      {"radial-gradient(circle at 30px 30px, #B8331F 0 13px, transparent 15px)", false},
      {"linear-gradient(#B8331F 0 13px, transparent 15px) 0 0 / 120px 120px", false},
      {"radial-gradient(#B8331F 0 50%, transparent) 0 0 / 120px 120px", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(build_skin("x", "X", true, false, {{"app-bg", c.app_bg}}).busy_background, c.busy) << c.app_bg;
  // The scene flag depends on the id, since no variables are passed here.
  EXPECT_TRUE(build_skin("lightning", "L", true, false, {}).has_scene);
  EXPECT_TRUE(build_skin("zx-spectrum", "Z", true, false, {}).has_scene);
  EXPECT_FALSE(build_skin("felmora", "F", true, false, {}).has_scene);
}

}  // namespace
}  // namespace quobra::skin
