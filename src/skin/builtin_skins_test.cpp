#include "skin/builtin_skins.h"

#include <gtest/gtest.h>

#include "skin/background_raster.h"
#include "skin/text_contrast.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <set>
#include <utility>

namespace quobra::skin {
namespace {

TEST(BuiltinSkins, OrderAndFlags) {
  const std::vector<SkinRef> skins = build_builtin_skins();
  ASSERT_EQ(skins.size(), 89u);
  EXPECT_EQ(skins[0]->id, "felmora");
  EXPECT_EQ(skins[1]->id, "felmora-light");
  EXPECT_EQ(skins[2]->id, "tcblack");
  EXPECT_EQ(skins[74]->id, "ubuntu-dapper");
  EXPECT_EQ(skins[75]->id, "moon");
  EXPECT_EQ(skins[88]->id, "chess");
  std::set<std::string> ids;
  int scenes = 0;
  for (const SkinRef& skin : skins) {
    EXPECT_TRUE(ids.insert(skin->id).second) << skin->id;
    EXPECT_FALSE(skin->user);
    EXPECT_EQ(skin->dark, skin->palette.dark);
    scenes += skin->has_scene;
    // A scene skin paints its picture; the others need layers or a plain bg.
    if (skin->has_scene) {
      EXPECT_TRUE(skin->layers.empty()) << skin->id;
    }
  }
  EXPECT_EQ(scenes, 16);
  EXPECT_TRUE(is_builtin_skin_id("moon"));
  EXPECT_TRUE(is_builtin_skin_id("felmora"));
  EXPECT_FALSE(is_builtin_skin_id("Felmora"));
  EXPECT_FALSE(is_builtin_skin_id("felmora "));
}

// Every value a row writes must read: a typo would silently fall back to the
// default table and the skin would lose its character.
TEST(BuiltinSkins, EveryValueOfEveryRowReads) {
  auto check = [](const BuiltinSkinRow& row) {
    std::set<std::string_view> names;
    for (const SkinVar& var : row.vars) {
      EXPECT_TRUE(names.insert(var.name).second) << row.id << " repeats " << var.name;
      bool known = false;
      for (std::string_view name : kSkinVariableNames) known |= name == var.name;
      EXPECT_TRUE(known) << row.id << " " << var.name;
      if (var.name == "app-bg" || var.name == "panel-bg" || var.name == "dialog-bg") {
        const auto layers = parse_css_background(var.value);
        EXPECT_FALSE(layers.empty()) << row.id << " " << var.name;
        EXPECT_EQ(layers.size(), split_top_level(var.value).size()) << row.id << " " << var.name << ": " << var.value;
      } else if (var.name == "radius") {
        const auto length = parse_css_length(var.value);
        EXPECT_TRUE(length && length->unit == Length::Unit::Px) << row.id;
      } else {
        EXPECT_TRUE(parse_css_color(var.value).has_value()) << row.id << " " << var.name << ": " << var.value;
      }
    }
  };
  for (const BuiltinSkinRow& row : kOrdinarySkinRows) check(row);
  for (const BuiltinSkinRow& row : kSceneSkinRows) check(row);
  for (const SkinOverride& o : kSkinOverrides) EXPECT_TRUE(parse_css_color(o.value).has_value()) << o.name;
}

TEST(BuiltinSkins, VariableSetsOfTheRows) {
  int all32 = 0, with_app_bg = 0;
  for (const BuiltinSkinRow& row : kOrdinarySkinRows) {
    all32 += row.vars.size() == 32;
    for (const SkinVar& var : row.vars) with_app_bg += var.name == "app-bg";
  }
  for (const BuiltinSkinRow& row : kSceneSkinRows)
    for (const SkinVar& var : row.vars) {
      EXPECT_NE(var.name, "app-bg") << row.id;
      if (var.name == "radius") {
        EXPECT_TRUE(row.id == "amiga" || row.id == "msx" || row.id == "colecovision" || row.id == "zx-spectrum" ||
                    row.id == "cs")
            << row.id;
      }
    }
  EXPECT_EQ(all32, 66);  // 45 named rows plus 21 of the 23 left open
  EXPECT_EQ(with_app_bg, 66);
}

// Every colour the windows lay text on: the window background (plain, and
// both ends of its gradient), the panels and dialogs (both ends) laid over it
// and, last, the wells of the text fields.
std::vector<std::pair<const char*, Rgba8>> text_backgrounds(const Palette& p) {
  const Rgba8 bg = over_opaque(p.bg, {0, 0, 0, 255});
  const Rgba8 bg_top = over_opaque(p.bg_top, bg), bg_bottom = over_opaque(p.bg_bottom, bg);
  return {
      {"bg", bg},
      {"app-bg top", bg_top},
      {"app-bg bottom", bg_bottom},
      {"panel", over_opaque(p.panel, bg)},
      {"panel-bg top", over_opaque(p.panel_top, bg_top)},
      {"panel-bg bottom", over_opaque(p.panel_bottom, bg_bottom)},
      {"dialog-bg top", over_opaque(p.dialog_top, bg_top)},
      {"dialog-bg bottom", over_opaque(p.dialog_bottom, bg_bottom)},
      {"text field", over_opaque(p.shade, bg)},
  };
}

// Ordinary text must reach 4.5:1 on each and dim text (captions, unselected
// pills, idle toolbar icons) 3:1.
TEST(BuiltinSkins, TextReadsOnEveryBackgroundItIsDrawnOn) {
  for (const SkinRef& skin : build_builtin_skins()) {
    const Palette& p = skin->palette;
    for (const auto& [where, colour] : text_backgrounds(p)) {
      EXPECT_GE(contrast_ratio(p.fg, colour), 4.5) << skin->id << ": fg on " << where;
      EXPECT_GE(contrast_ratio(p.fg_dim, colour), 3.0) << skin->id << ": fg-dim on " << where;
    }
  }
}

// HSL hue (degrees) and saturation of an opaque colour.
std::pair<double, double> hue_and_saturation(Rgba8 c) {
  const double r = c.r / 255.0, g = c.g / 255.0, b = c.b / 255.0;
  const double high = std::max({r, g, b}), low = std::min({r, g, b}), range = high - low, l = (high + low) / 2;
  if (range == 0) return {0, 0};
  const double saturation = l > 0.5 ? range / (2 - high - low) : range / (high + low);
  double hue = high == r ? std::fmod((g - b) / range + 6, 6) : high == g ? (b - r) / range + 2 : (r - g) / range + 4;
  return {hue * 60, saturation};
}

// Status words, results, links, errors and warnings are written in the text
// forms of accent-soft, ok, danger and marked: each reaches 3:1 on every
// colour a skin lays text on, and differs from its colour, when it must, only
// in lightness; the fills keep the skin's own colours. The rows whose colours
// are published keep them for text too, and this table says where that
// leaves a text short.
TEST(BuiltinSkins, ColouredTextReadsOnEveryBackgroundItIsDrawnOn) {
  struct Short {
    std::string_view id, colour;
  };
  constexpr Short kPublishedShort[] = {{"felmora-light", "ok"}};
  auto published_short = [&](std::string_view id, std::string_view colour) {
    for (const Short& s : kPublishedShort)
      if (s.id == id && s.colour == colour) return true;
    return false;
  };
  std::vector<const BuiltinSkinRow*> rows;
  for (const BuiltinSkinRow& row : kOrdinarySkinRows) rows.push_back(&row);
  for (const BuiltinSkinRow& row : kSceneSkinRows) rows.push_back(&row);
  for (const BuiltinSkinRow* each : rows) {
    const BuiltinSkinRow& row = *each;
    const SkinVars vars = builtin_skin_vars(row);
    const Palette p = build_builtin_skin(row)->palette;
    auto backgrounds = text_backgrounds(p);
    backgrounds.pop_back();  // no coloured text in a text field
    auto worst = [&](Rgba8 c) {
      double ratio = 99;
      for (const auto& [where, colour] : backgrounds) ratio = std::min(ratio, contrast_ratio(over_opaque(c, colour), colour));
      return ratio;
    };
    struct Text {
      const char* name;
      Rgba8 fill, text, from_vars;
    } texts[] = {
        {"accent-soft", p.accent_soft, p.accent_text, to_rgba8(skin_color_or(vars, "accent-soft", "accent"))},
        {"ok", p.ok, p.ok_text, to_rgba8(skin_color(vars, "ok"))},
        {"danger", p.danger, p.danger_text, to_rgba8(skin_color(vars, "danger"))},
        {"marked", p.marked, p.marked_text, row.id == "felmora" ? p.marked : to_rgba8(skin_color(vars, "marked"))},
    };
    for (const Text& t : texts) {
      SCOPED_TRACE(testing::Message() << row.id << " " << t.name);
      EXPECT_EQ(t.fill, t.from_vars);
      if (row.colours_as_published) {
        EXPECT_EQ(t.text, t.fill);
        EXPECT_EQ(worst(t.text) < kColouredTextContrast, published_short(row.id, t.name));
        continue;
      }
      EXPECT_GE(worst(t.text), kColouredTextContrast);
      if (t.text == t.fill) continue;
      // Lightness only: hue and saturation as the colour's, but for what
      // rounding to bytes moves.
      EXPECT_LT(worst(t.fill), kColouredTextContrast) << "a colour that reads is kept";
      const auto [hue, saturation] = hue_and_saturation(t.fill);
      const auto [text_hue, text_saturation] = hue_and_saturation(t.text);
      const double hue_apart = std::min(std::abs(hue - text_hue), 360 - std::abs(hue - text_hue));
      EXPECT_LT(hue_apart, 4.0);
      EXPECT_NEAR(text_saturation, saturation, 0.06);
    }
  }
}

// The archiver's main window lays its idle top-bar icons, its level and
// option pills and the caption over the destination field straight on the
// window background, highlights and all. Measured on that background as the
// window paints it (498 x 558 points, a busy pattern under its calm panel),
// averaged over cells about a glyph's size, so that a speck of snow under a
// letter does not count but a glow behind a whole row does.
TEST(BuiltinSkins, TextReadsOnTheMainWindowBackgroundWhereItsRowsAreDrawn) {
  constexpr int kWidth = 498, kHeight = 558, kCell = 10;
  struct Row {
    const char* name;
    int x0, y0, x1, y1;
  };
  constexpr Row kRows[] = {{"top bar", 267, 13, 485, 39}, {"pills", 13, 84, 485, 104}, {"caption", 19, 436, 479, 451}};
  for (const SkinRef& skin : build_builtin_skins()) {
    // Scene skins paint pictures, not layers.
    if (skin->has_scene || skin->layers.empty()) continue;
    const Palette& p = skin->palette;
    const std::vector<std::uint8_t> picture = rasterize_background(
        skin->layers, p.bg, {float(kWidth), float(kHeight), kWidth, kHeight, 1.0f});
    auto pixel = [&](int x, int y) {
      const std::size_t at = (std::size_t(y) * kWidth + std::size_t(x)) * 4;
      std::array<double, 3> c{double(picture[at]), double(picture[at + 1]), double(picture[at + 2])};
      if (skin->busy_background) {
        const double t = (y - 8) / double(kHeight - 18), a = 200.0 / 255.0;
        const Rgba8 top = p.panel_top, bottom = p.panel_bottom;
        const double panel[3] = {top.r + (bottom.r - top.r) * t, top.g + (bottom.g - top.g) * t,
                                 top.b + (bottom.b - top.b) * t};
        for (int k = 0; k < 3; ++k) c[k] = c[k] * (1 - a) + panel[k] * a;
      }
      return c;
    };
    for (const Row& row : kRows) {
      double worst_fg = 99, worst_dim = 99;
      for (int y = row.y0; y + kCell <= row.y1; y += 2)
        for (int x = row.x0; x + kCell <= row.x1; x += 2) {
          std::array<double, 3> sum{};
          for (int j = 0; j < kCell; ++j)
            for (int i = 0; i < kCell; ++i) {
              const auto c = pixel(x + i, y + j);
              for (int k = 0; k < 3; ++k) sum[k] += c[k];
            }
          auto byte = [&](int k) { return static_cast<std::uint8_t>(std::lround(sum[k] / (kCell * kCell))); };
          const Rgba8 cell{byte(0), byte(1), byte(2), 255};
          worst_fg = std::min(worst_fg, contrast_ratio(p.fg, cell));
          worst_dim = std::min(worst_dim, contrast_ratio(p.fg_dim, cell));
        }
      EXPECT_GE(worst_fg, 4.5) << skin->id << ": fg on the " << row.name << " row";
      EXPECT_GE(worst_dim, 3.0) << skin->id << ": fg-dim on the " << row.name << " row";
    }
  }
}

TEST(BuiltinSkins, TellingRows) {
  const std::vector<SkinRef> skins = build_builtin_skins();
  auto find = [&](std::string_view id) {
    for (const SkinRef& s : skins)
      if (s->id == id) return s;
    return SkinRef{};
  };
  const Rgba8 override_accent = to_rgba8(*parse_css_color("#8FC3FF"));
  EXPECT_EQ(find("lightning")->palette.accent, override_accent);
  EXPECT_TRUE(find("lightning")->has_scene);
  EXPECT_TRUE(find("rockies")->has_scene);

  // Harbor writes the default table's values, so it resolves like a skin of no
  // variables, except that it names its own "bg-alt", which the top of the
  // window gradient then takes.
  Palette harbor = find("harbor")->palette;
  Palette bare = build_skin("harbor", "Harbor", true, false, {}).palette;
  EXPECT_EQ(harbor.bg_top, to_rgba8(*parse_css_color("#0f1d26")));
  EXPECT_EQ(bare.bg_top, bare.bg);
  bare.bg_top = harbor.bg_top;
  EXPECT_EQ(harbor, bare);
  EXPECT_FLOAT_EQ(harbor.radius_scale, 10.0f / 14.0f);
  EXPECT_EQ(harbor.glow_strength, 0);
  EXPECT_EQ(harbor.accent_soft, harbor.accent);

  EXPECT_TRUE(find("pizza")->busy_background);
  int busy = 0;
  for (const SkinRef& s : skins) busy += s->busy_background;
  EXPECT_GE(busy, 1);

  const SkinRef felmora = find("felmora");
  EXPECT_TRUE(felmora->palette.is_default);
  EXPECT_EQ(felmora->layers.size(), 2u);
  EXPECT_EQ(felmora->palette.bg_top, to_rgba8(*parse_css_color("#102658")));
  EXPECT_FLOAT_EQ(felmora->palette.glow_strength, 1);
  EXPECT_FLOAT_EQ(felmora->palette.radius_scale, 1);
}

}  // namespace
}  // namespace quobra::skin
