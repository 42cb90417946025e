/*
 * Lays out, paints and handles clicks for a row of seven pills: three set the compression level,
 * four open option dialogs. Each frame it measures the translated labels, narrows them to the room
 * inside the clip, turns the widths into rectangles and then draws and hit-tests from that one
 * layout. A level click writes straight into ArchiverApp, while an option click just opens a
 * dialog there; both are ignored while a job runs. The dialog-start functions work out the values
 * such dialogs begin with.
 */
#include "archiver/preset_row.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "archiver/archiver_app.h"
#include "i18n/translate.h"
#include "sfx/ui_sounds.h"
#include "skin/skin_registry.h"
#include "util/progress_state.h"
#include "util/unicode_trim.h"
#include "window_kit/label_layout.h"
#include "window_kit/label_painting.h"
#include "window_kit/skinned_primitives.h"
#include "window_kit/toolkit_colour.h"
#include "window_kit/skin_buttons.h"

namespace quobra {

using toolkit::Rect;
using toolkit::Rgba8;
using toolkit::Vec2;

namespace {

constexpr float kPillHeight = 18, kPadding = 20, kGap = 6, kGroupGap = 12;
// What a row narrowed to the window keeps free at either edge.
constexpr float kRowMargin = 12;
const toolkit::FontId kPillFont{"ui", 11.5f};


bool is_blank(std::string_view text) { return trim_unicode_space(text).empty(); }

// The ids must match those given in option_pills. An id that none of the tests recognises opens
// the Split dialog, so a further pill needs its own case here.
void open_option_dialog(ArchiverApp& app, std::string_view id) {
  ArchiverDialogKind kind = id == "legal-pill"   ? ArchiverDialogKind::Legal
                            : id == "cover-pill" ? ArchiverDialogKind::Cover
                            : id == "package-pill" ? ArchiverDialogKind::CreatePackage
                                                   : ArchiverDialogKind::Split;
  app.dialog = ArchiverDialog{kind, std::nullopt, {}, {}};
}

}  // namespace

// Mode 1 with zstd level 3 matches no row, so no pill is lit; mode 2 lights Best whatever zstd
// level is stored. An index past 2 throws from at().
bool level_preset_selected(const LevelPreset& level, std::size_t index) {
  const LevelPresetRow& row = kLevelPresets.at(index);
  if (level.level_mode != row.level_mode) return false;
  return row.level_mode == 2 || level.zstd_level == row.zstd_level;
}

std::string split_pill_label(bool split_on, bool sfx_on, std::uint64_t volume_size) {
  if (split_on && sfx_on) return fmt::format("EXE {}", format_size_decimal(volume_size));
  if (sfx_on) return "EXE";
  if (split_on) return format_size_decimal(volume_size);
  return tr("Split");
}

// The order must stay that of PresetRowLayout::option, since widths, rectangles and pills are
// matched by index. Cover needs a picture as well as its flag to show as on, and Package has no on
// state at all.
std::array<OptionPill, 4> option_pills(const ArchiverApp& app) {
  return {{{fmt::format("§ {}", tr("Legal")), "legal-pill", app.legal_on},
           {fmt::format("▣ {}", tr("Cover")), "cover-pill", app.cover_on && app.cover_jpeg.has_value()},
           {tr("Package"), "package-pill", false},
           {split_pill_label(app.split_on, app.sfx_on, app.volume_size), "split-pill", app.split_on || app.sfx_on}}};
}

PresetRowLayout layout_preset_row(const std::array<float, 3>& level_widths, const std::array<float, 4>& option_widths,
                                  float cx, float top, bool arabic) {
  // The group gap is counted in levels, not in options. With every label 30 wide, levels is 24 + 3
  // × 50 = 174 and options 18 + 4 × 50 = 218; at cx 400 the row starts at 204, the last level pill
  // ends at 366 and the first option begins at 378.
  float levels = 2 * kGap + kGroupGap, options = 3 * kGap;
  for (float w : level_widths) levels += w + kPadding;
  for (float w : option_widths) options += w + kPadding;
  float x0 = cx - (levels + options) / 2;
  PresetRowLayout layout;
  auto place = [&](Rect& rect, float& x, float label_width) {
    rect = {{x, top}, {x + label_width + kPadding, top + kPillHeight}};
    x = rect.max.x + kGap;
  };
  if (!arabic) {
    float x = x0;
    for (std::size_t i = 0; i < 3; ++i) place(layout.level[i], x, level_widths[i]);
    // place has left x one kGap past the last pill, so the second group's start is computed afresh
    // from x0 to get the wider group gap.
    x = x0 + levels;
    for (std::size_t i = 0; i < 4; ++i) place(layout.option[i], x, option_widths[i]);
  } else {
    float x = x0;
    // Testing before the decrement makes the unsigned index run 3, 2, 1, 0 and stop without
    // wrapping. Only the positions are mirrored: each rectangle is still stored under its own
    // index.
    for (std::size_t i = 4; i-- > 0;) place(layout.option[i], x, option_widths[i]);
    x = x0 + options + kGroupGap;
    for (std::size_t i = 3; i-- > 0;) place(layout.level[i], x, level_widths[i]);
  }
  return layout;
}

void fit_preset_row_to(std::array<float, 3>& level_widths, std::array<float, 4>& option_widths, float room) {
  // Padding and gaps never shrink: 7 × 20 + 5 × 6 + 12 = 182. Labels totalling 300 in a room of
  // 407 are scaled by 225 / 300 = 0.75. With a room under 182 the labels become 0 wide and the row
  // still takes 182.
  const float fixed = 7 * kPadding + 5 * kGap + kGroupGap;
  float labels = 0;
  for (float w : level_widths) labels += w;
  for (float w : option_widths) labels += w;
  // The first test also prevents a division by zero when all labels are empty.
  if (!(labels > 0) || !(labels + fixed > room)) return;
  const float k = std::max(room - fixed, 0.0f) / labels;
  for (float& w : level_widths) w *= k;
  for (float& w : option_widths) w *= k;
}

SplitDialogStart split_dialog_start(std::uint64_t volume_size, bool split_on, bool sfx_on) {
  SplitDialogStart start;
  start.sfx = sfx_on;
  if (!split_on) return start;
  // Whole MiB, rounded down: both 734,003,200 and 735,000,000 bytes give "700" and preset 1, and a
  // volume under 1 MiB gives "0".
  std::uint64_t mib = volume_size / 1'048'576;
  start.size_text = std::to_string(mib);
  constexpr std::uint64_t kPresets[] = {100, 700, 1024, 2048, 4700};
  for (std::size_t i = 0; i < std::size(kPresets); ++i)
    if (mib == kPresets[i]) start.preset_index = static_cast<std::int64_t>(i);
  return start;
}

// Text or a picture kept while its option is off opens the dialog with the flag off. Text made of
// white space alone counts as none.
bool legal_dialog_attach_start(const ArchiverApp& app) { return app.legal_on || is_blank(app.legal_text); }
bool cover_dialog_attach_start(const ArchiverApp& app) { return app.cover_on || !app.cover_jpeg; }

void draw_preset_row(ArchiverApp& app, toolkit::ToolkitContext& ctx, toolkit::Painter& painter,
                     const Rect& title_rect, float cx) {
  const skin::Palette palette = skin::current_palette();
  const bool busy = app.job.running();
  const bool arabic = interface_is_right_to_left();
  std::array<std::string, 3> level_labels;
  std::array<float, 3> level_widths{};
  for (std::size_t i = 0; i < 3; ++i) {
    level_labels[i] = tr(kLevelPresets[i].label);
    level_widths[i] = label_size(layout_label(ctx, level_labels[i], kPillFont)).x;
  }
  std::array<OptionPill, 4> pills = option_pills(app);
  std::array<float, 4> option_widths{};
  for (std::size_t i = 0; i < 4; ++i) option_widths[i] = label_size(layout_label(ctx, pills[i].label, kPillFont)).x;
  const Rect clip = painter.clip();
  // The row is centred on cx, so its room is twice the nearer edge's distance.
  const float half_room = std::min(cx - clip.min.x, clip.max.x - cx);
  // A clip from 0 to 600 with cx 300 leaves 2 × (300 − 12) = 576. This must come before the
  // layout, which takes the widths as given.
  fit_preset_row_to(level_widths, option_widths, 2 * (half_room - kRowMargin));
  const float top = title_rect.max.y + 11;
  const float centre_y = top + 9;
  PresetRowLayout layout = layout_preset_row(level_widths, option_widths, cx, top, arabic);
  const std::uint8_t radius = skinned_radius(9, palette.radius_scale);

  // The hit area is cut to the clip, so a part of the pill outside it takes no clicks. The id is
  // built from the preset index and therefore stays the same when the row is mirrored.
  auto draw_level = [&](std::size_t i) {
    Rect rect = toolkit::intersect(layout.level[i], clip);
    toolkit::Response response = ctx.interact("level/" + std::to_string(i), rect, toolkit::Sense::Click);
    if (response.hovered) ctx.set_cursor(toolkit::CursorShape::PointingHand);
    Rgba8 label = toolkit_colour(palette.fg_dim);
    // The selected pill keeps its fill while a job runs; only the hover look is held back by busy.
    // The accent is darkened per channel, for example 200 to 124.
    if (level_preset_selected(app.level, i)) {
      auto dim = [](std::uint8_t c) {
        return static_cast<std::uint8_t>(std::clamp(std::round(static_cast<float>(c) * 0.62f), 0.0f, 255.0f));
      };
      painter.fill_rounded_rect(layout.level[i], radius,
                                Rgba8{dim(palette.accent.r), dim(palette.accent.g), dim(palette.accent.b), 255});
      label = toolkit_colour(palette.accent_fg);
    } else if (response.hovered && !busy) {
      painter.fill_rounded_rect(layout.level[i], radius, with_alpha(palette.accent, 34));
      label = toolkit_colour(palette.fg);
    }
    // The text gets 5 points of air on each side. A label of 40 narrowed to 20 has a pill 40 wide
    // and so 30 points to be fitted into.
    paint_fitted_text(ctx, painter, true, level_labels[i], kPillFont, layout.level[i].centre().x, centre_y,
                      layout.level[i].width() - 10, label);
    // A dialog being open does not hold the level back; a running job does.
    if (response.clicked && !busy) {
      play_ui_sound(UiSound::Click);
      app.level = {kLevelPresets[i].level_mode, kLevelPresets[i].zstd_level};
    }
  };
  auto draw_option = [&](std::size_t i) {
    const OptionPill& pill = pills[i];
    Rect rect = layout.option[i];
    toolkit::Response response = ctx.interact(pill.id, toolkit::intersect(rect, clip), toolkit::Sense::Click);
    if (response.hovered) ctx.set_cursor(toolkit::CursorShape::PointingHand);
    bool lit = response.hovered && !busy;
    if (lit) painter.fill_rounded_rect(rect, radius, with_alpha(palette.accent, 34));
    // Being on takes precedence over hovering for the outline and the text, though a hovered pill
    // that is on still gets the hover fill.
    const skin::Rgba8 outline = pill.on ? palette.accent_soft : lit ? palette.fg : palette.fg_dim;
    painter.stroke_rounded_rect(rect, radius, toolkit::Stroke{1, with_alpha(outline, pill.on ? 220 : 90)},
                                toolkit::StrokeSide::Inside);
    paint_fitted_text(ctx, painter, true, pill.label, kPillFont, rect.centre().x, centre_y, rect.width() - 10,
                      toolkit_colour(pill.on ? palette.accent_text : outline));
    // open_option_dialog replaces app.dialog as a whole, so a click while a dialog is open would
    // discard what that dialog holds.
    if (response.clicked && !busy && !app.dialog.is_open()) {
      play_ui_sound(UiSound::Click);
      open_option_dialog(app, pill.id);
    }
  };
  // Either way the pills are visited from left to right on the screen, the same order in which
  // layout_preset_row places them.
  if (!arabic) {
    for (std::size_t i = 0; i < 3; ++i) draw_level(i);
    for (std::size_t i = 0; i < 4; ++i) draw_option(i);
  } else {
    for (std::size_t i = 4; i-- > 0;) draw_option(i);
    for (std::size_t i = 3; i-- > 0;) draw_level(i);
  }
}

}  // namespace quobra
