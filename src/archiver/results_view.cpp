#include "archiver/results_view.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>

#include "archiver/archiver_app.h"
#include "archiver/progress_view.h"
#include "i18n/translate.h"
#include "launch/archive_naming.h"
#include "sfx/ui_sounds.h"
#include "skin/skin_registry.h"
#include "util/display_text.h"
#include "window_kit/label_layout.h"
#include "window_kit/label_painting.h"
#include "window_kit/painted_widgets.h"
#include "window_kit/skinned_primitives.h"
#include "window_kit/toolkit_colour.h"
#include "window_kit/window_utilities.h"

namespace quobra {

namespace fs = std::filesystem;
using toolkit::Rect;
using toolkit::Vec2;

namespace {
}

std::string results_detail_line(std::uint64_t input_bytes, std::uint64_t archive_bytes, double seconds) {
  double ratio = input_bytes == 0 ? 100.0 : static_cast<double>(archive_bytes) * 100 / static_cast<double>(input_bytes);
  return fmt::format("{} → {}  ({:.0f} %)  ·  {:.1f} s", format_size_short(input_bytes),
                     format_size_short(archive_bytes), ratio, seconds);
}

std::string results_file_name(const fs::path& output) { return terminal_safe_text(last_component(output).string()); }

std::array<std::string_view, 3> results_action_order(bool arabic) {
  if (arabic) return {"more", "oxtel", "show"};
  return {"show", "oxtel", "more"};
}

void open_containing_folder(const fs::path& output) {
  fs::path folder = parent_folder(output);
  open_externally(folder.empty() ? std::string(".") : folder.string());
}

void draw_results_view(ArchiverApp& app, toolkit::ToolkitContext& ctx, toolkit::Painter& painter, float cx, float cy,
                       bool files_hovering) {
  const skin::Palette palette = skin::current_palette();
  paint_ring_block(ctx, painter, cx, cy, 1, toolkit_colour(palette.ok), 100);
  const float y0 = cy + 126, y2 = y0 + 60;
  paint_glow_label(ctx, painter, app.job.skipped ? tr("DONE · SOME FILES SKIPPED") : tr("DONE"),
                   toolkit::FontId{"ui", 12}, toolkit_colour(palette.ok_text), cx, y0, 3, with_alpha(palette.ok, 5));
  // The archive's name, cut as wide as the window's lines may be.
  const toolkit::FontId name_font{"ui-light", 14};
  const std::string name = content_label(results_file_name(app.job.output));
  paint_text_centered(ctx, painter, cut_label_text(ctx, name, name_font, 460), name_font, toolkit_colour(palette.fg),
                      cx, y0 + 21);
  paint_text_centered(ctx, painter, results_detail_line(app.job.input_bytes, app.job.archive_bytes, app.job.seconds),
                      toolkit::FontId{"ui-light", 12}, toolkit_colour(palette.fg_dim), cx, y0 + 39);

  struct Action {
    std::string_view id;
    std::string text;
    Vec2 size;
  };
  std::array<Action, 3> actions;
  const std::array<std::string_view, 3> order = results_action_order(interface_is_right_to_left());
  for (std::size_t i = 0; i < 3; ++i) {
    std::string_view id = order[i];
    actions[i].id = id;
    actions[i].text = tr(id == "show" ? "Show in folder" : id == "oxtel" ? "Open in Oxtel" : "Compress more");
  }
  const toolkit::FontId font{"ui", 12};
  float total = 40;
  for (Action& a : actions) {
    a.size = label_size(layout_label(ctx, a.text, font));
    total += a.size.x;
  }
  float x = cx - total / 2;
  std::string_view chosen;
  const Rect clip = painter.clip();
  for (std::size_t i = 0; i < actions.size(); ++i) {
    const Action& a = actions[i];
    Rect area{{x - 3, y2 - 12}, {x + a.size.x + 3, y2 + 12}};
    toolkit::Response response = ctx.interact(a.id, toolkit::intersect(area, clip), toolkit::Sense::Click);
    if (response.hovered) ctx.set_cursor(toolkit::CursorShape::PointingHand);
    paint_text_anchored(ctx, painter, false, a.text, font, x, y2,
                        toolkit_colour(response.hovered ? palette.fg : palette.accent_text));
    if (response.clicked) {
      play_ui_sound(UiSound::Click);
      chosen = a.id;
    }
    if (i < 2) paint_text_anchored(ctx, painter, true, "·", font, x + a.size.x + 10, y2, toolkit_colour(palette.fg_dim));
    x += a.size.x + 20;
  }

  if (chosen == "show") {
    open_containing_folder(app.job.output);
  } else if (chosen == "oxtel" && app.actions.launch_extractor) {
    if (auto failed = app.actions.launch_extractor(display_text(app.job.output.string()), true, true))
      app.job = CompressJob::failed(*failed);
  }

  Rect ring{{cx - kRingRadius, cy - kRingRadius}, {cx + kRingRadius, cy + kRingRadius}};
  toolkit::Response ring_area = ctx.interact("results-ring", toolkit::intersect(ring, clip), toolkit::Sense::Click);
  if (ring_area.hovered) ctx.set_cursor(toolkit::CursorShape::PointingHand);
  if (chosen == "more") {
    app.job = CompressJob{};
  } else if (ring_area.clicked && app.job.state == CompressJob::State::Done) {
    app.job = CompressJob{};
    app.chooser_open = true;
  }
  if (files_hovering) painter.stroke_circle({cx, cy}, 108, toolkit::Stroke{1.5f, with_alpha(palette.accent_soft, 160)});
}

}  // namespace quobra
