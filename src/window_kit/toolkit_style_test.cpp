/*
 * Checks the palette mapping on built-in and hand-made palettes, then the installing step. The
 * mapping is compared field by field with the palette it came from. The installing step runs
 * against a recording context that counts how often visuals are set, with the skin registry
 * pointed at fresh settings.
 */
#include <gtest/gtest.h>

#include "settings/test_environment.h"
#include "skin/builtin_skins.h"
#include "skin/skin_registry.h"
#include "toolkit/recording_toolkit.h"
#include "window_kit/toolkit_colour.h"
#include "window_kit/toolkit_style.h"

namespace quobra {
namespace {

skin::Palette builtin_palette(std::string_view id) {
  // An unknown id fails the test but still returns an empty palette, so the caller runs on to its
  // own checks.
  for (const auto& skin : skin::build_builtin_skins())
    if (skin->id == id) return skin->palette;
  ADD_FAILURE() << "no built-in skin " << id;
  return {};
}

skin::Palette with_vars(std::initializer_list<std::pair<std::string, std::string>> vars) {
  skin::SkinVars v;
  for (const auto& [name, value] : vars) v[name] = value;
  return skin::build_skin("test", "Test", true, true, v).palette;
}

TEST(ToolkitStyle, SkinOverridesOnTheStockPresetOfItsLightness) {
  auto dark = skin_visuals(builtin_palette("felmora"));
  auto light = skin_visuals(builtin_palette("felmora-light"));
  EXPECT_TRUE(dark.dark_mode);
  EXPECT_FALSE(light.dark_mode);
  // Radius scale 1 (14 px) gives the stock 8 either way.
  EXPECT_EQ(dark.window_corner_radius, 8);
  EXPECT_EQ(light.window_corner_radius, 8);
  auto p = builtin_palette("felmora-light");
  EXPECT_EQ(light.override_text_colour, toolkit_colour(p.fg));
  EXPECT_EQ(light.extreme_bg, toolkit_colour(p.shade));
  EXPECT_EQ(light.window_fill, toolkit_colour(p.dialog_top));
  EXPECT_EQ(light.panel_fill, toolkit_colour(p.panel_top));
  EXPECT_EQ(light.text_cursor.width, 1.5f);
  EXPECT_EQ(light.window_stroke.colour, toolkit_colour_at_alpha(p.accent_soft, 90));

  // 7px is half of 14 px, so 8 × 0.5 = 4; 1000px works out at about 571 and tests the upper clamp.
  struct Case {
    const char* radius;
    int corner;
  } radii[] = {{"0", 0}, {"0px", 0}, {"7px", 4}, {"1000px", 255}};
  for (const auto& c : radii)
    EXPECT_EQ(skin_visuals(with_vars({{"radius", c.radius}})).window_corner_radius, c.corner) << c.radius;

  // At alpha 140 the channels 30 and 155 come to 16.97 and 85.6 with the added half, and are
  // truncated to 16 and 85.
  EXPECT_EQ(skin_visuals(with_vars({{"accent", "#1E9BFF"}})).selection_fill, (toolkit::Rgba8{16, 85, 140, 140}));
}

TEST(ToolkitStyle, RebuiltOnlyWhenTheSkinGenerationMoves) {
  // The process registry reads the settings file and skins folder: a fresh one.
  testing_support::TempFolder folder;
  testing_support::ScopedEnv env;
  env.set("QUOBRA_GUI_SETTINGS", (folder.path() / "settings.txt").string());
  env.unset("QUOBRA_GUI_SKIN");
  toolkit::RecordingContext ctx;
  // The remembered generation belongs to the thread and not to the context, so a new context alone
  // would not cause an install.
  apply_skin_style(ctx);
  EXPECT_EQ(ctx.visuals_set(), 1);
  EXPECT_EQ(ctx.visuals(), skin_visuals(skin::current_palette()));
  apply_skin_style(ctx);
  EXPECT_EQ(ctx.visuals_set(), 1);
  // A preview moves the generation; the style follows it on the next call.
  auto list = skin::skin_list();
  ASSERT_GT(list.size(), 1u);
  std::string other = list[0]->id == skin::current_skin()->id ? list[1]->id : list[0]->id;
  skin::preview_skin(other);
  apply_skin_style(ctx);
  EXPECT_EQ(ctx.visuals_set(), 2);
  EXPECT_EQ(ctx.visuals(), skin_visuals(skin::current_palette()));
  // Ends the preview, so the registry shared by the process does not carry it into later tests.
  skin::preview_skin(std::nullopt);
}

}  // namespace
}  // namespace quobra
