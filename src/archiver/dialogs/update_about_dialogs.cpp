/*
 * Paints the update notice and the about box, and handles their buttons in the same call. Neither
 * keeps state of its own: the update notice is drawn from the UpdateInfo it is given, the about
 * box from the version set by the build. Both place text from the top edge of the panel and the
 * pill buttons from the bottom edge.
 */
#include "archiver/dialogs/update_about_dialogs.h"

#include "archiver/dialogs/dialog_host.h"
#include "archiver/dialogs/dialog_parts.h"
#include "i18n/translate.h"
#include "skin/skin_registry.h"
#include "window_kit/painted_widgets.h"
#include "window_kit/skin_buttons.h"
#include "window_kit/skinned_primitives.h"
#include "window_kit/toolkit_colour.h"
#include "window_kit/window_utilities.h"

#ifndef QUOBRA_VERSION
#error "QUOBRA_VERSION is set by the build"
#endif

namespace quobra {

using toolkit::Rect;
using toolkit::Vec2;

namespace {

void paint_rule(DialogFrame& frame, float y, const skin::Palette& p) {
  frame.painter.line_segment({frame.centre_x - 60, y}, {frame.centre_x + 60, y}, {1, with_alpha(p.accent_soft, 60)});
}

}  // namespace

std::string_view shown_program_version() { return QUOBRA_VERSION; }

// Where the notes begin: the paragraph above starts at 108 and is followed by a gap of 8. With the
// panel at 50 and a paragraph 34 high that is 200. The 108 must match the one draw_update_dialog
// passes to that paragraph, or the two texts drift apart or overlap.
float release_notes_top(float panel_top, float version_height) { return panel_top + 108 + version_height + 8; }

void draw_update_dialog(DialogFrame& frame, const update::UpdateInfo& info) {
  const skin::Palette p = skin::current_palette();
  const Rect panel = frame.panel(372, 300);
  const float l = panel.min.x, t = panel.min.y, b = panel.max.y, w = panel.width();
  paint_modal_panel(frame.painter, panel);
  paint_dialog_title(frame, tr("UPDATE"), t + 32);
  paint_dialog_headline(frame, tr("Quobra {} is available", info.latest), t + 70);
  paint_rule(frame, t + 92, p);
  // The height depends on how the translated sentence wraps, so it is taken from the painting and
  // handed to release_notes_top.
  const float h = paint_paragraph(frame.ctx, frame.painter,
                                  tr("You have {}. The download page has the new version.", info.current),
                                  toolkit_colour(p.fg), l + 30, t + 108, w - 60, 13.5f);
  // The notes come from the answer as they are: they are not interface text.
  if (!info.notes.empty())
    paint_paragraph(frame.ctx, frame.painter, info.notes, toolkit_colour(p.fg_dim), l + 30, release_notes_top(t, h),
                    w - 60, 12);

  const bool cancel = skin_pill_button(frame.ctx, frame.painter, {{l + 30, b - 66}, {l + 170, b - 22}}, tr("Cancel"),
                                       false, "upd-cancel");
  // There is no return after closing, so the Download and corner buttons are still painted and
  // handled in this frame.
  if (cancel || frame.escape_pressed) frame.close();
  if (skin_pill_button(frame.ctx, frame.painter, {{l + 190, b - 66}, {l + 330, b - 22}}, tr("Download"), true,
                       "upd-download")) {
    // Started without a shell, so an address from the answer stays one argument.
    open_externally(info.url);
    frame.close();
  }
  if (paint_close_button(frame.ctx, frame.painter, "upd-x", t, panel.max.x)) frame.close();
}

// The positions are fixed distances from the top edge, as each text here takes a single line; none
// is measured the way the update notice measures its paragraph. The pill button and the corner
// button do the same thing.
void draw_about_dialog(DialogFrame& frame) {
  const skin::Palette p = skin::current_palette();
  const Rect panel = frame.panel(372, 452);
  const float l = panel.min.x, t = panel.min.y, b = panel.max.y;
  paint_modal_panel(frame.painter, panel);
  paint_dialog_title(frame, tr("ABOUT"), t + 34);
  paint_glow_label(frame.ctx, frame.painter, "Quobra", {"display", 32}, toolkit_colour(p.fg), frame.centre_x, t + 76,
                   1.5f, with_alpha(p.accent, 8));
  paint_text_centered_owned(frame.ctx, frame.painter, tr("Version {}", shown_program_version()), {"ui-light", 13},
                            toolkit_colour(p.fg_dim), frame.centre_x, t + 110);
  paint_rule(frame, t + 132, p);
  paint_text_anchored(frame.ctx, frame.painter, true, tr("Distributed by Felmora"), {"ui-light", 13}, frame.centre_x,
                      t + 182, toolkit_colour(p.fg_dim));
  if (skin_pill_button(frame.ctx, frame.painter, {{l + 192, b - 70}, {l + 342, b - 26}}, tr("Close"), true,
                       "about-close"))
    frame.close();
  if (paint_close_button(frame.ctx, frame.painter, "about-x", t, panel.max.x)) frame.close();
}

}  // namespace quobra
