#include "window_kit/skin_dialog.h"

#include <algorithm>
#include <cmath>
#include <variant>

#include "i18n/translate.h"
#include "skin/builtin_skins.h"
#include "skin/skin_file.h"
#include "skin/skin_import.h"
#include "skin/skin_registry.h"
#include "util/saturating_cast.h"
#include "window_kit/label_painting.h"
#include "window_kit/painted_widgets.h"
#include "window_kit/skin_buttons.h"
#include "window_kit/skin_dialog_layout.h"
#include "window_kit/skin_tile_grid.h"
#include "window_kit/skinned_primitives.h"
#include "window_kit/toolkit_colour.h"
#include "window_kit/window_background.h"

namespace quobra {
namespace {

using toolkit::Rect;
using toolkit::Vec2;


void paint_panel(toolkit::Painter& painter, const Rect& panel, const skin::Palette& p) {
  const float w = panel.width();
  paint_glow_disc(painter, with_alpha(p.accent, 30), panel.centre(), w);
  paint_glow_disc(painter, {0, 0, 0, 70}, panel.centre(), 0.8f * w);
  paint_gradient_rect(painter, panel, toolkit_colour(p.dialog_top), toolkit_colour(p.dialog_bottom),
                      14 * p.radius_scale);
  const auto radius = static_cast<std::uint8_t>(std::clamp(saturating_round<int>(14 * p.radius_scale), 0, 255));
  painter.stroke_rounded_rect(panel, radius, {1, with_alpha(p.accent_soft, 100)}, toolkit::StrokeSide::Inside);
}

void paint_title(toolkit::ToolkitContext& ctx, toolkit::Painter& painter, const Rect& panel, const skin::Palette& p) {
  LabelLayout title = layout_spaced_label(ctx, tr("SKINS"), {"ui", 10}, toolkit_colour(p.fg_dim), 2);
  const Vec2 size = label_size(title);
  // In Arabic the title ends at the right, clear of the close button (which
  // spans to 34 points from the edge): ending 18 points from the edge, as
  // the left-to-right mirror would, put it under the cross.
  const float left = interface_is_right_to_left() ? panel.max.x - 40 - size.x : panel.min.x + 24;
  const float top = std::holds_alternative<PlainLabel>(title) ? panel.min.y + 15 : panel.min.y + 21 - size.y / 2;
  paint_label_layout(title, painter, toolkit_colour(p.fg_dim), {left, top});
  release_label_layout(title);
}

// Dragging by the top edge: the offset follows the pointer while the button
// is held after a drag that started on the handle.
void drag_panel(toolkit::ToolkitContext& ctx, const Rect& panel, SkinDialogState& state) {
  const Rect handle = toolkit::rect_from_size(panel.min, {std::max(panel.width() - 52, 40.0f), 40});
  const toolkit::Response r = ctx.interact("skin-drag", handle, toolkit::Sense::Drag);
  const toolkit::PointerInput& pointer = ctx.input().pointer;
  // Measured from the press, so the panel catches up with the motion that
  // made the press a drag.
  if (r.drag_started && pointer.press_origin) state.drag_pointer = *pointer.press_origin;
  if (state.drag_pointer && pointer.primary_down && pointer.position) {
    state.offset = state.offset + (*pointer.position - *state.drag_pointer);
    state.drag_pointer = *pointer.position;
    ctx.set_cursor(toolkit::CursorShape::Grabbing);
  } else {
    state.drag_pointer.reset();
    if (r.hovered) ctx.set_cursor(toolkit::CursorShape::Grab);
  }
}

void remove_skin(SkinDialogState& state, const std::string& id, const std::string& current_id) {
  if (skin::is_builtin_skin_id(id)) return;
  if (auto folder = skin::user_skins_dir()) skin::remove_user_skin_files(*folder, id);
  const bool was_current = id == current_id;
  skin::forget_skin(id);
  if (was_current) skin::apply_skin("felmora");
  if (state.selected == id) {
    state.selected.reset();
    skin::preview_skin(std::nullopt);
  }
}

// True when a skin was imported (and applied); a failure goes to the status row.
bool import_skin(SkinDialogState& state, FileChooser& chooser, ChooserParent parent) {
  OpenFileRequest request;
  request.title = tr("Import a skin…");
  request.parent = parent;
  request.filter = ChooserFilter{tr("Skin files"), {"*.json"}};
  ChooserResult answer = chooser.open_file(request);
  if (!answer) {
    state.status = tr("No file chooser: {}", answer.error());
    return false;
  }
  const ChosenPaths& chosen = *answer;
  if (!chosen || chosen->empty()) return false;
  auto skin = skin::import_skin_file(chosen->front(), skin::user_skins_dir());
  if (!skin) {
    state.status = tr("Could not import the skin: {}", skin.error());
    return false;
  }
  const std::string id = skin->id;
  // The background cache keys by id alone: a replaced skin would keep its
  // old picture until the cache next empties.
  forget_scene_textures(id);
  skin::install_skin(std::move(*skin));
  skin::apply_skin(id);
  return true;
}

}  // namespace

void toggle_skin_dialog(SkinDialogState& state) {
  state.open = !state.open;
  state.status.reset();
  state.drag_pointer.reset();
  if (state.open) {
    state.place_beside = true;
    state.selected.reset();
    state.offset = {0, 0};
  } else {
    skin::preview_skin(std::nullopt);
  }
}

void show_skin_dialog(toolkit::ToolkitContext& ctx, const Rect& a, const Rect& b, const Rect& top_band,
                      SkinDialogState& state, FileChooser& chooser, ChooserParent parent) {
  if (!state.open) return;
  const std::vector<skin::SkinRef> skins = skin::skin_list();
  const std::string current_id = skin::current_skin()->id;

  SkinPanelPlacement placed = place_skin_panel(a, b, state.offset, state.place_beside);
  state.offset = placed.offset;
  state.place_beside = placed.place_beside;

  toolkit::Painter& painter = ctx.begin_foreground("skin-dialog");
  // The screen underneath takes no pointer while the dialog is open, but for
  // the window's top band: the window still moves, closes and changes its
  // theme, and the skins button closes the panel again. The panel takes the
  // pointer wherever it lies, over the band too.
  Rect backdrop = a;
  backdrop.min.y = std::clamp(top_band.max.y, a.min.y, a.max.y);
  ctx.interact("skin-backdrop", backdrop, toolkit::Sense::Click);
  ctx.interact("skin-panel", placed.panel, toolkit::Sense::Click);
  const bool escape = ctx.escape_pressed();

  drag_panel(ctx, placed.panel, state);
  placed = place_skin_panel(a, b, state.offset, false);
  state.offset = placed.offset;
  const Rect panel = placed.panel;

  const skin::Palette p = skin::current_palette();
  paint_panel(painter, panel, p);
  for (float dy : {15.0f, 20.0f, 25.0f})
    painter.line_segment({panel.min.x + 9, panel.min.y + dy}, {panel.min.x + 17, panel.min.y + dy},
                         {1.2f, with_alpha(p.fg_dim, 170)});
  paint_title(ctx, painter, panel, p);

  const Vec2 close_centre{panel.max.x - 22, panel.min.y + 21};
  auto [close, cross] = skin_icon_button(ctx, painter, {close_centre - Vec2{12, 12}, close_centre + Vec2{12, 12}},
                                         "skin-close");
  painter.line_segment(close_centre - Vec2{4.5f, 4.5f}, close_centre + Vec2{4.5f, 4.5f}, {1.4f, cross});
  painter.line_segment(close_centre + Vec2{-4.5f, 4.5f}, close_centre + Vec2{4.5f, -4.5f}, {1.4f, cross});

  // An import failure is told in full: its lines stand above the buttons,
  // the grid giving up the room they need.
  constexpr float kStatusSize = 11.5f;
  const float status_width = panel.width() - 32;
  const float status_height =
      state.status ? measure_paragraph_height(ctx, *state.status, status_width, kStatusSize) + 8 : 0.0f;
  const SkinGridLayout layout = skin_grid_layout(panel, skins.size(), status_height);
  const toolkit::ScrollView view = ctx.scroll_area("skin-grid", layout.grid, layout.content.y, painter);
  SkinGridRequests requests;
  show_skin_tile_grid(ctx, painter,
                      {layout, {layout.grid.min.x, layout.grid.min.y - view.offset}, view.viewport, &skins,
                       state.selected, current_id},
                      requests);
  if (requests.remove) {
    remove_skin(state, *requests.remove, current_id);
  } else if (requests.pick) {
    skin::preview_skin(*requests.pick);
    state.selected = *requests.pick;
  }
  // What was drawn before the change is in the old look: show the new one.
  if (requests.remove || requests.pick) ctx.request_repaint();

  const float buttons_top = panel.max.y - 44;
  bool closing = escape || close.clicked;
  bool applied = false;
  if (skin_pill_button(ctx, painter, toolkit::rect_from_size({panel.min.x + 16, buttons_top}, {160, 32}),
                       tr("Import a skin…"), false, "skin-import"))
    closing = import_skin(state, chooser, parent) || closing;
  if (skin_pill_button(ctx, painter, {{panel.max.x - 134, buttons_top}, {panel.max.x - 16, buttons_top + 32}},
                       tr("Apply Skin"), true, "skin-apply")) {
    if (state.selected) skin::apply_skin(*state.selected);
    applied = closing = true;
  }
  if (skin_pill_button(ctx, painter, {{panel.max.x - 224, buttons_top}, {panel.max.x - 142, buttons_top + 32}},
                       tr("Cancel"), false, "skin-cancel"))
    closing = true;

  // Read again: a pick or a removal this frame changes the shown palette.
  const skin::Palette after = skin::current_palette();
  if (state.status) {
    paint_paragraph(ctx, painter, *state.status, toolkit_colour(after.danger_text), panel.min.x + 16,
                    buttons_top - status_height + 2, status_width, kStatusSize);
  } else {
    const float count_left = panel.min.x + 188;
    const float count_width = std::max((panel.max.x - 234) - count_left, 40.0f);
    paint_fitted_text_owned(ctx, painter, false, tr("{} skins", skins.size()), {"ui-light", kStatusSize}, count_left,
                            panel.max.y - 28, count_width, toolkit_colour(after.fg_dim));
  }
  ctx.end_foreground();

  if (closing) {
    state.open = false;
    state.status.reset();
    state.selected.reset();
    state.drag_pointer.reset();
    if (!applied) skin::preview_skin(std::nullopt);
    ctx.request_repaint();
  }
}

}  // namespace quobra
