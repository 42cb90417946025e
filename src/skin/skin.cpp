/*
 * Builds a Skin from its text variables. build_skin looks each one up in the skin's own map, falls
 * back to the default table or a related colour, and converts the results into the Palette.
 * Colours stay floating-point until to_rgba8, so mixing happens before rounding and
 * premultiplying. The text colours come last because they are derived from the finished palette.
 */
#include "skin/skin.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "skin/text_contrast.h"

namespace quobra::skin {
namespace {

struct DefaultVar {
  std::string_view name, value;
};

// Used when a skin lacks a variable or its value does not read.
constexpr std::array<DefaultVar, 23> kDefaultVars{{
    {"radius", "10px"},       {"bg", "#0b151c"},        {"bg-alt", "#0f1d26"},    {"panel", "#112430"},
    {"panel-alt", "#142a37"}, {"fg", "#dcd5c4"},        {"fg-dim", "#7f949f"},    {"accent", "#3fb8a6"},
    {"accent-fg", "#06201c"}, {"cursor", "#1d5e6e"},    {"marked", "#f2b84b"},    {"dir", "#8fd3e6"},
    {"border", "#1f3a49"},    {"dialog", "#122733"},    {"danger", "#ef6f6c"},    {"ok", "#5ed3a0"},
    {"icon-dir", "#6cc4dd"},  {"icon-arc", "#e0a24a"},  {"icon-img", "#b58be0"},  {"icon-code", "#6fd1a0"},
    {"icon-media", "#e27a8b"}, {"icon-file", "#8fa2ad"}, {"glow", "transparent"},
}};

constexpr std::array<std::string_view, 16> kSceneIds{
    "cs", "msx", "moon", "sushi", "amiga", "mario", "chess", "rockies",
    "america", "pattaya", "burgers", "catlife", "doglife", "lightning", "zx-spectrum", "colecovision"};

// Names such as "accent-soft", "track" and "app-bg" have no row and give nullopt, so their users
// need a fallback of their own.
std::optional<std::string_view> default_var(std::string_view name) {
  for (const DefaultVar& row : kDefaultVars)
    if (row.name == name) return row.value;
  return std::nullopt;
}

// The view points into the map's own string and is good only while that entry stays unchanged. The
// map's std::less<> allows the lookup without building a std::string.
std::optional<std::string_view> own_var(const SkinVars& vars, std::string_view name) {
  auto it = vars.find(name);
  if (it == vars.end()) return std::nullopt;
  return std::string_view(it->second);
}

// Linear on all four channels, alpha included: amount 0 gives from, 1 gives to.
CssColor mix(const CssColor& from, const CssColor& to, float amount) {
  return {from.r + amount * (to.r - from.r), from.g + amount * (to.g - from.g), from.b + amount * (to.b - from.b),
          from.a + amount * (to.a - from.a)};
}

// Pairs of end colours of a panel-like background, when its variable is set
// and reads.
std::optional<std::pair<CssColor, CssColor>> own_end_colors(const SkinVars& vars, std::string_view name) {
  auto text = own_var(vars, name);
  if (!text) return std::nullopt;
  return background_end_colors(*text);
}

// Returns pixels. A percentage has no pixel size here and counts as square corners.
float radius_px(const SkinVars& vars) {
  auto text = skin_var(vars, "radius");
  if (!text) return 10;
  // skin_var returns the skin's own text even when it is unreadable, so the table's "10px" does
  // not step in; the literal 10 below does.
  auto length = parse_css_length(*text);
  if (!length) return 10;
  if (length->unit == Length::Unit::Percent) return 0;
  // "inf" and "nan" read as numbers; a corner that size is no corner the
  // painters can draw, so it counts as a radius that does not read.
  if (!std::isfinite(length->value)) return 10;
  return length->value;
}

// True as soon as one sized radial gradient has a nearly opaque stop at 8px or further out. Stops
// without a position, or placed in another unit, do not count.
bool is_busy(const std::vector<BackgroundLayer>& layers) {
  for (const BackgroundLayer& layer : layers) {
    const auto* gradient = std::get_if<Gradient>(&layer);
    if (!gradient || !gradient->size || !std::holds_alternative<RadialGeometry>(gradient->kind)) continue;
    for (const ColorStop& stop : gradient->stops)
      if (stop.color[3] > 0.99f && stop.position && stop.position->unit == Length::Unit::Px &&
          stop.position->value >= 8)
        return true;
  }
  return false;
}

}  // namespace

// The extern declaration in the header gives this const object external linkage. build_skin looks
// names up by literal and does not consult this list, so a new variable needs adding in both
// places.
const std::vector<std::string_view> kSkinVariableNames{
    "bg",       "bg-alt",   "panel",    "panel-alt",  "fg",        "fg-dim",   "accent",   "accent-soft",
    "accent-hover", "accent-fg", "cursor", "cursor-fg", "marked",  "dir",      "border",   "header",
    "dialog",   "danger",   "ok",       "track",      "glow",      "glow-soft", "app-bg",  "panel-bg",
    "dialog-bg", "icon-dir", "icon-arc", "icon-img",  "icon-code", "icon-media", "icon-file", "radius"};

bool is_scene_skin_id(std::string_view id) {
  return std::find(kSceneIds.begin(), kSceneIds.end(), id) != kSceneIds.end();
}

std::optional<std::string> skin_var(const SkinVars& vars, std::string_view name) {
  if (auto own = own_var(vars, name)) return std::string(*own);
  if (auto fallback = default_var(name)) return std::string(*fallback);
  return std::nullopt;
}

// An own value that does not parse is treated like a missing one, so a typo in a skin costs only
// that one colour.
CssColor skin_color(const SkinVars& vars, std::string_view name) {
  if (auto own = own_var(vars, name))
    if (auto color = parse_css_color(*own)) return *color;
  if (auto fallback = default_var(name))
    if (auto color = parse_css_color(*fallback)) return *color;
  // Reached for a name without a table row, or one whose row is no colour, such as "radius".
  return {0.5f, 0.5f, 0.5f, 1.0f};
}

// The table's row for name itself is skipped: a skin that sets "accent" but not "accent-soft" gets
// its own accent, not a stock colour.
CssColor skin_color_or(const SkinVars& vars, std::string_view name, std::string_view fallback) {
  if (auto own = own_var(vars, name))
    if (auto color = parse_css_color(*own)) return *color;
  return skin_color(vars, fallback);
}

Skin build_skin(std::string id, std::string name, bool dark, bool user, const SkinVars& vars) {
  Skin skin;
  const CssColor bg = skin_color(vars, "bg");

  // The view refers to vars, which outlives this call. An unset variable is read as empty text.
  const std::string_view app_bg = own_var(vars, "app-bg").value_or("");
  skin.layers = parse_css_background(app_bg);
  CssColor bg_top = skin_color_or(vars, "bg-alt", "bg"), bg_bottom = bg;
  // Both ends must be practically opaque to replace the plain colours. Otherwise the top stays
  // "bg-alt", or "bg" without it, and the bottom "bg".
  if (auto ends = background_end_colors(app_bg); ends && ends->first.a > 0.99f && ends->second.a > 0.99f) {
    bg_top = ends->first;
    bg_bottom = ends->second;
  }

  const CssColor panel = skin_color(vars, "panel");
  // Without a readable background both ends are the flat colour. Unlike the window's, translucent
  // ends are accepted here.
  const auto panel_ends = own_end_colors(vars, "panel-bg").value_or(std::pair{panel, panel});
  const CssColor dialog = skin_color(vars, "dialog");
  const auto dialog_ends = own_end_colors(vars, "dialog-bg").value_or(std::pair{dialog, dialog});
  const CssColor accent = skin_color(vars, "accent");

  float glow = 0;
  // Only the alpha of the glow colour counts, and 0.55 is already full strength: 0.22 gives 0.4,
  // 0.8 is capped at 1. Unreadable text leaves 0.
  if (auto color = parse_css_color(own_var(vars, "glow").value_or("transparent")))
    glow = std::min(color->a / 0.55f, 1.0f);

  CssColor shade, shade_deep;
  // Dark skins move towards black: a channel of 0.2 becomes 0.11 in shade and 0.08 in shade_deep.
  // Light skins take the panel colour and a step towards white, where 0.5 becomes 0.65.
  if (dark) {
    shade = mix(bg, {0, 0, 0, 1}, 0.45f);
    shade_deep = mix(bg, {0, 0, 0, 1}, 0.6f);
  } else {
    shade = panel;
    shade_deep = mix(bg, {1, 1, 1, 1}, 0.3f);
  }

  Palette& p = skin.palette;
  p.bg = to_rgba8(bg);
  p.bg_top = to_rgba8(bg_top);
  p.bg_bottom = to_rgba8(bg_bottom);
  p.panel_top = to_rgba8(panel_ends.first);
  p.panel_bottom = to_rgba8(panel_ends.second);
  p.dialog_top = to_rgba8(dialog_ends.first);
  p.dialog_bottom = to_rgba8(dialog_ends.second);
  p.panel = to_rgba8(panel);
  p.accent = to_rgba8(accent);
  p.accent_soft = to_rgba8(skin_color_or(vars, "accent-soft", "accent"));
  p.accent_hover = to_rgba8(skin_color_or(vars, "accent-hover", "accent"));
  p.accent_fg = to_rgba8(skin_color(vars, "accent-fg"));
  p.fg = to_rgba8(skin_color(vars, "fg"));
  p.fg_dim = to_rgba8(skin_color(vars, "fg-dim"));
  p.track = to_rgba8(skin_color_or(vars, "track", "border"));
  p.ok = to_rgba8(skin_color(vars, "ok"));
  p.danger = to_rgba8(skin_color(vars, "danger"));
  p.marked = to_rgba8(skin_color(vars, "marked"));
  p.cursor = to_rgba8(skin_color(vars, "cursor"));
  p.border = to_rgba8(skin_color(vars, "border"));
  p.dir = to_rgba8(skin_color(vars, "dir"));
  p.shade = to_rgba8(shade);
  p.shade_deep = to_rgba8(shade_deep);
  p.icon_dir = to_rgba8(skin_color(vars, "icon-dir"));
  p.icon_arc = to_rgba8(skin_color(vars, "icon-arc"));
  p.icon_img = to_rgba8(skin_color(vars, "icon-img"));
  p.icon_code = to_rgba8(skin_color(vars, "icon-code"));
  p.icon_media = to_rgba8(skin_color(vars, "icon-media"));
  p.icon_file = to_rgba8(skin_color(vars, "icon-file"));
  p.glow_strength = glow;
  // Painters' radii are scaled against a base of 14, so the default 10px gives about 0.71.
  p.radius_scale = radius_px(vars) / 14.0f;
  p.dark = dark;
  p.is_default = id == "felmora";
  // These fixed bytes override whatever the variables gave. They must be set before the text
  // colours below, since marked_text is derived from p.marked.
  if (p.is_default) {
    p.marked = {255, 196, 92, 255};
    p.shade = {2, 8, 26, 255};
    p.shade_deep = {1, 4, 14, 255};
  }

  // Takes the palette as filled so far, so background colours must be assigned above this line.
  const std::vector<Rgba8> surfaces = text_surfaces(p);
  p.accent_text = readable_on(p.accent_soft, surfaces, kColouredTextContrast);
  p.ok_text = readable_on(p.ok, surfaces, kColouredTextContrast);
  p.danger_text = readable_on(p.danger, surfaces, kColouredTextContrast);
  p.marked_text = readable_on(p.marked, surfaces, kColouredTextContrast);

  skin.busy_background = is_busy(skin.layers);
  // id is still needed here and for is_default, so it is moved from only afterwards.
  skin.has_scene = is_scene_skin_id(id);
  skin.dark = dark;
  skin.user = user;
  skin.id = std::move(id);
  skin.name = std::move(name);
  return skin;
}

}  // namespace quobra::skin
