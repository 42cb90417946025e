/*
 * Draws the delete confirmation anew each frame and answers with a close flag and, after a click
 * on the red button, a copy of the dialog's nodes. Colours come from the current skin and both
 * texts from the open archive, so nothing is kept here between frames. The nodes are indices into
 * that archive's view, which is why the text helpers check them against its size. The deletion
 * itself is left to whoever reads the requests.
 */
#include "oxtel/screens/delete_dialog.h"

#include <algorithm>
#include <cmath>

#include "i18n/translate.h"
#include "oxtel/kit/icons.h"
#include "oxtel/kit/widget_metrics.h"
#include "skin/skin_registry.h"
#include "util/display_text.h"
#include "window_kit/painted_widgets.h"
#include "window_kit/skin_buttons.h"
#include "window_kit/skinned_primitives.h"
#include "window_kit/toolkit_colour.h"
#include "window_kit/window_utilities.h"

namespace quobra {

namespace {

using toolkit::Rect;
using toolkit::Rgba8;

constexpr Rgba8 kDefaultTitle{255, 154, 164, 255};
constexpr Rgba8 kDefaultIdle{229, 75, 94, 255};
constexpr Rgba8 kDefaultHovered{255, 128, 142, 255};
// Not shared with any other control of the window.
constexpr std::string_view kDeleteButtonId = "del-go";

// Drops the skin's alpha. Mixing toward white works on alpha too, and 255 stays 255 there, so
// every colour derived from this one is opaque as well.
Rgba8 opaque(skin::Rgba8 c) { return {c.r, c.g, c.b, 255}; }

struct Totals {
  std::uint64_t files = 0;
  std::uint64_t size = 0;
};

// An index past the view's nodes is skipped, a node listed twice is counted twice, and an empty
// list gives zero for both sums.
Totals totals_of(const ArchiveView& view, const std::vector<NodeIndex>& nodes) {
  Totals t;
  for (NodeIndex node : nodes)
    if (node < view.nodes.size()) {
      t.files += view.nodes[node].files;
      t.size += view.nodes[node].size;
    }
  return t;
}

}  // namespace

Rgba8 mixed_toward_white(Rgba8 colour, float t) {
  auto mix = [t](std::uint8_t c) {
    // With t = 0.2 a channel of 200 becomes 200 × 0.8 + 255 × 0.2 = 211. The clamp keeps the
    // result a byte even when t lies outside 0…1.
    return static_cast<std::uint8_t>(std::clamp(std::lround(c * (1 - t) + 255 * t), 0L, 255L));
  };
  return {mix(colour.r), mix(colour.g), mix(colour.b), mix(colour.a)};
}

DeleteColours delete_colours(const skin::Palette& palette) {
  DeleteColours colours;
  // The default skin has its own fixed reds; any other skin gets all of them from its single
  // danger colour.
  if (palette.is_default) {
    colours.title = kDefaultTitle;
    colours.idle = kDefaultIdle;
    colours.hovered = kDefaultHovered;
  } else {
    const Rgba8 danger = opaque(palette.danger);
    // On a dark skin the title is lightened to stand out from the card; on a light one that would
    // wash it out.
    colours.title = palette.dark ? mixed_toward_white(danger, 0.3f) : danger;
    colours.idle = danger;
    colours.hovered = mixed_toward_white(danger, 0.2f);
  }
  // Chosen from the idle fill alone, so the label does not change colour when the pointer enters
  // the button.
  colours.label = ink_on_fill(colours.idle);
  return colours;
}

std::string delete_headline(const ArchiveView& view, const std::vector<NodeIndex>& nodes) {
  // The size check comes before the name is read; a single index outside the view falls through to
  // the counted headline.
  if (nodes.size() == 1 && nodes.front() < view.nodes.size())
    return tr("Delete “{}”?", terminal_safe_text(view.nodes[nodes.front()].name));
  return tr("Delete {} items?", nodes.size());
}

std::string delete_paragraph(const ArchiveView& view, const std::vector<NodeIndex>& nodes) {
  const Totals t = totals_of(view, nodes);
  return tr("{} ({}) will be removed from the archive. The archive is written again without them: this cannot be "
            "undone.",
            format_file_count(t.files), format_size_short(t.size));
}

bool draw_delete_dialog(DialogSurface& s, const DeleteConfirmModal& dialog, const DialogInputs& in,
                        DialogRequests& requests) {
  // Without an archive there is nothing to show or do, but the dialog can
  // still be closed, so the blocking layer never keeps the window captive.
  if (!in.view) return paint_close_button(s.ctx, s.painter, "del-x", s.card.min.y, s.card.max.x, s.keys.escape);
  const ArchiveView& view = *in.view;
  const skin::Palette p = skin::current_palette();
  const DeleteColours colours = delete_colours(p);
  const Rect& c = s.card;
  const float left = c.min.x, top = c.min.y, bottom = c.max.y, cx = c.centre().x;

  paint_glow_label(s.ctx, s.painter, tr("DELETE"), {"ui", 11}, colours.title, cx, top + 34, 3, with_alpha(p.danger, 5));
  paint_icon(s.ctx, s.painter, IconKind::Delete, toolkit_colour(p.danger), {cx, top + 76}, 34);
  paint_cut_text_centered(s.ctx, s.painter, delete_headline(view, dialog.nodes), {"display", 19}, toolkit_colour(p.fg),
                          cx, top + 122, 370);
  paint_paragraph(s.ctx, s.painter, delete_paragraph(view, dialog.nodes), toolkit_colour(p.fg_dim), left + 30,
                  top + 146, 350, 13);

  const bool cancel = skin_pill_button(s.ctx, s.painter, {{left + 30, bottom - 70}, {left + 195, bottom - 26}},
                                       tr("Cancel"), false, "del-cancel");
  const Rect button{{left + 215, bottom - 70}, {left + 380, bottom - 26}};
  // Asked before the button is painted, because the hover state picks its fill.
  const toolkit::Response r = s.ctx.interact(kDeleteButtonId, button, toolkit::Sense::Click);
  if (r.hovered) s.ctx.set_cursor(toolkit::CursorShape::PointingHand);
  s.painter.fill_rounded_rect(button, corner_radius_byte(12 * p.radius_scale),
                              r.hovered ? colours.hovered : colours.idle);
  paint_cut_text_centered(s.ctx, s.painter, tr("Delete"), {"ui", 14}, colours.label, button.centre().x,
                          button.centre().y, button.width() - 16);
  const bool x = paint_close_button(s.ctx, s.painter, "del-x", top, c.max.x, s.keys.escape);
  // While a job runs the click is dropped and the dialog stays open; Cancel, the close button and
  // Escape still work.
  if (r.clicked && !in.job_running) {
    requests.delete_nodes = dialog.nodes;
    return true;
  }
  return cancel || x;
}

}  // namespace quobra
