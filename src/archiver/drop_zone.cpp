/*
 * Draws the zone and handles its input in the same pass, once a frame: each part is hit-tested,
 * painted and answered where it stands. What outlives the frame is kept in ArchiverApp, such as
 * whether the menu is open, the request waiting for a place and the job whose failure is shown. A
 * click on a link or a menu button is first noted in `placed` or `picked`. These are acted on
 * after the painting, where they start a compression or open the Extract dialog.
 */
#include "archiver/drop_zone.h"

#include <array>
#include <cmath>
#include <numbers>
#include <optional>
#include <vector>

#include "archiver/archiver_app.h"
#include "archiver/progress_view.h"
#include "archiver/compress_job.h"
#include "i18n/translate.h"
#include "settings/settings_file.h"
#include "sfx/ui_sounds.h"
#include "skin/skin_registry.h"
#include "split/volume_lookup.h"
#include "util/display_text.h"
#include "window_kit/label_layout.h"
#include "window_kit/label_painting.h"
#include "window_kit/painted_widgets.h"
#include "window_kit/progress_ring.h"
#include "window_kit/skinned_primitives.h"
#include "window_kit/toolkit_colour.h"

namespace quobra {

using toolkit::Rect;
using toolkit::Rgba8;
using toolkit::Stroke;
using toolkit::Vec2;

namespace {

constexpr Rgba8 kShadow{0, 0, 0, 96};
constexpr Rgba8 kDashShadow{0, 0, 0, 90};
constexpr std::size_t kMessageCharacters = 70;

// The shadow is painted first, 1.6 lower, so the coloured text covers it where the two overlap.
void paint_label_with_shadow(const LabelLayout& layout, toolkit::Painter& painter, Rgba8 colour, Vec2 top_left) {
  paint_label_layout(layout, painter, kShadow, top_left + Vec2{0, 1.6f});
  paint_label_layout(layout, painter, colour, top_left);
}

using Picked = std::optional<std::vector<std::string>>;

// Calling an empty std::function would throw, so a chooser that was never set gives the same
// answer as one that returned nothing.
Picked run_chooser(const std::function<Picked()>& chooser) { return chooser ? chooser() : std::nullopt; }

// The shaft and the head move with the sine while the tray stays at cy. The arrow's tip is at y0 +
// 8, so with the wider bob of 4 it swings between cy + 4 and cy + 12 and stays above the tray's
// upper ends at cy + 14.
void paint_icon(toolkit::Painter& painter, float cx, float cy, float clock, bool hot, const skin::Palette& palette) {
  float bob = hot ? 4.0f : 1.5f;
  float y0 = cy + bob * std::sin(2.2f * clock);
  const std::array<Vec2, 2> shaft{Vec2{cx, y0 - 40}, Vec2{cx, y0 + 8}};
  const std::array<Vec2, 3> head{Vec2{cx - 17, y0 - 9}, Vec2{cx, y0 + 8}, Vec2{cx + 17, y0 - 9}};
  const std::array<Vec2, 4> tray{Vec2{cx - 36, cy + 14}, Vec2{cx - 36, cy + 36}, Vec2{cx + 36, cy + 36},
                                 Vec2{cx + 36, cy + 14}};
  auto pass = [&](float width, Rgba8 colour, float dy) {
    // Takes the points by value: each pass shifts its own copy, so the shadow's offset of 2
    // doesn't carry over into the coloured pass.
    auto draw = [&](auto points) {
      for (Vec2& p : points) p.y += dy;
      painter.polyline(points, Stroke{width, colour});
    };
    draw(shaft);
    draw(head);
    draw(tray);
  };
  // From back to front: a wide faint glow, the shadow, then the icon itself.
  pass(9, with_alpha(palette.accent, 28), 0);
  pass(3, kShadow, 2);
  Rgba8 icon = toolkit_colour(hot ? palette.fg : palette.accent_soft);
  pass(icon.a == 0 ? 0.0f : 3.0f, icon, 0);
}

}  // namespace

std::string failure_first_line(std::string_view message) {
  // Without a line feed, find gives npos and substr keeps the whole message.
  std::string_view first = message.substr(0, message.find('\n'));
  // A carriage return is dropped only when a line feed followed it, which the shorter length
  // shows. "disk full\r\nretry" gives "disk full", while a message that simply ends in "\r" keeps
  // it for the next step.
  if (!first.empty() && first.back() == '\r' && first.size() < message.size()) first.remove_suffix(1);
  // Messages quote names from the files and archives involved.
  return cut_to_characters(terminal_safe_text(first), kMessageCharacters);
}

void draw_drop_zone(ArchiverApp& app, toolkit::ToolkitContext& ctx, toolkit::Painter& painter,
                    const DropZoneInput& in) {
  const skin::Palette palette = skin::current_palette();
  // The texts hang below the centre: the instruction is centred on cy + 126, the links on cy +
  // 152, and the notices on cy + 174 and 17 lower.
  const float cx = in.cx, cy = in.cy, y0 = cy + 126, y1 = y0 + 48;
  const Rect clip = painter.clip();
  const Rect square{{cx - kRingRadius, cy - kRingRadius}, {cx + kRingRadius, cy + kRingRadius}};
  // Intersecting with the clip keeps the part of the target that isn't visible from taking the
  // pointer.
  toolkit::Response target = ctx.interact("drop-target", toolkit::intersect(square, clip), toolkit::Sense::Click);
  if (target.hovered) ctx.set_cursor(toolkit::CursorShape::PointingHand);
  const bool hot = target.hovered || in.files_hovering;

  if (hot) paint_glow_disc(painter, with_alpha(palette.accent, 50), {cx, cy}, 132, palette.glow_strength);
  const std::uint8_t strength = hot ? 230 : 110;
  for (int i = 0; i < 48; ++i) {
    // The dashes start 2π/48 = 0.1309 radians apart and each is 0.072 long, so about 55% of the
    // ring is painted. At 0.25 radians a second a full turn takes about 25 seconds.
    float a0 = 0.25f * in.clock + static_cast<float>(i) / 48 * 2 * std::numbers::pi_v<float>;
    float a1 = a0 + 0.0719948f;
    std::vector<Vec2> dash = arc_points({cx, cy}, kRingRadius, a0, a1);
    if (hot) painter.polyline(dash, Stroke{8, with_alpha(palette.accent, 60)});
    painter.polyline(arc_points({cx, cy + 2}, kRingRadius, a0, a1), Stroke{2, kDashShadow});
    painter.polyline(dash, Stroke{2, with_alpha(palette.accent_soft, strength)});
  }
  painter.stroke_circle({cx, cy}, 106, Stroke{1, with_alpha(palette.accent_soft, 30)});
  // The menu's disc isn't fully opaque, so the arrow would show through it. In the frame of the
  // opening click the arrow is already painted here, because chooser_open changes further down.
  if (!app.chooser_open) paint_icon(painter, cx, cy, in.clock, hot, palette);

  // A file manager's request that no save dialog could place asks here
  // where its archive goes.
  const std::optional<InitialCompressRequest>& unplaced = app.unplaced_request;
  // A real drag takes precedence over a waiting request, since letting go is what the user is
  // about to do. A simulated hover (files_hovering alone) lights the target but leaves this text
  // as it is.
  std::string instruction_text = in.real_drag ? tr("Release to compress") : tr("Drop a file or a folder to compress it");
  if (unplaced && !in.real_drag)
    instruction_text = tr("No file chooser could ask where to save {}.", display_text(unplaced->output.filename().native()));
  LabelLayout instruction = layout_fitted_label(ctx, instruction_text, toolkit::FontId{"ui-light", 16}, 430);
  Vec2 size = label_size(instruction);
  paint_label_with_shadow(instruction, painter, toolkit_colour(palette.fg), {cx - size.x / 2, y0 - size.y / 2});

  // Filled by the links or the menu and used at the end, so that no dialog opens and no job starts
  // while the rest of the zone is still being drawn from the app's state.
  Picked picked;
  // The link row: "or choose files · choose a folder", mirrored in Arabic.
  struct Item {
    std::string text;
    std::string_view link;  // empty for plain text
    bool ui;
    LabelLayout layout;
  };
  std::vector<Item> items;
  if (unplaced) {
    items.push_back({tr("save it beside the files"), "place-beside", true, {}});
    items.push_back({tr("or"), {}, false, {}});
    items.push_back({tr("in the destination folder"), "place-destination", true, {}});
  } else {
    items.push_back({tr("or"), {}, false, {}});
    items.push_back({tr("choose files"), "pick-files", true, {}});
    items.push_back({"·", {}, false, {}});
    items.push_back({tr("choose a folder"), "pick-folder", true, {}});
  }
  std::optional<std::string_view> placed;
  // Whole items are reversed, each with its link id, so a click is still matched to the right
  // action in the mirrored row.
  if (interface_is_right_to_left()) std::reverse(items.begin(), items.end());
  float total = 21;
  // All widths are needed before the first item can be placed, so the row is laid out in one loop
  // and painted in the next.
  for (Item& item : items) {
    item.layout = layout_label(ctx, item.text, toolkit::FontId{item.ui ? "ui" : "ui-light", 13});
    total += label_size(item.layout).x;
  }
  float x = cx - total / 2;
  for (Item& item : items) {
    Vec2 s = label_size(item.layout);
    float top = y0 + 26 - s.y / 2;
    if (item.link.empty()) {
      paint_label_with_shadow(item.layout, painter, toolkit_colour(palette.fg_dim), {x, top});
    } else if (paint_sound_link(ctx, painter, item.text, item.link, x, top, palette)) {
      // The "place-" prefix separates the two answers for a waiting request from the links that
      // open a chooser. A chooser that returns nothing leaves `picked` as it was.
      if (item.link.starts_with("place-")) placed = item.link;
      else if (Picked chosen = run_chooser(item.link == "pick-files" ? app.actions.choose_files : app.actions.choose_folder))
        picked = std::move(chosen);
    }
    x += s.x + 7;
  }

  if (target.clicked) {
    play_ui_sound(UiSound::Pop);
    app.chooser_open = !app.chooser_open;
  }
  // The click that opened the menu also arrives here as any_click in the same frame. The test for
  // target.hovered at the end of this block keeps it from closing the menu again at once.
  if (app.chooser_open) {
    painter.fill_circle({cx, cy}, 86, with_alpha(palette.shade, 235));
    const std::array<std::pair<std::string_view, std::string>, 2> buttons{
        {{"ch-files", tr("Choose files")}, {"ch-folder", tr("Choose a folder")}}};
    // The clamp comes before the cast because converting a float outside 0 to 255 to this type is
    // undefined. A scale of 1 gives 20, and a scale of 13 would give 260 and is held at 255.
    auto radius = static_cast<std::uint8_t>(std::clamp(std::round(palette.radius_scale * 20), 0.0f, 255.0f));
    for (std::size_t k = 0; k < 2; ++k) {
      // Each button is 40 high, so they span cy - 46 to cy - 6 and cy + 6 to cy + 46, with a gap
      // of 12 around the centre.
      float c = k == 0 ? cy - 26 : cy + 26;
      Rect rect{{cx - 88, c - 20}, {cx + 88, c + 20}};
      toolkit::Response response = ctx.interact(buttons[k].first, toolkit::intersect(rect, clip), toolkit::Sense::Click);
      if (response.hovered) ctx.set_cursor(toolkit::CursorShape::PointingHand);
      painter.fill_rounded_rect(rect, radius, with_alpha(palette.accent, response.hovered ? 120 : 60));
      painter.stroke_rounded_rect(rect, radius, Stroke{1, with_alpha(palette.accent_soft, 160)},
                                  toolkit::StrokeSide::Inside);
      paint_fitted_text(ctx, painter, true, buttons[k].second, toolkit::FontId{"ui", 14}, cx, c, 156,
                        toolkit_colour(palette.fg));
      if (response.clicked) {
        play_ui_sound(UiSound::Click);
        // Closed before the chooser runs, so the menu stays closed even when the chooser returns
        // nothing.
        app.chooser_open = false;
        if (Picked chosen = run_chooser(k == 0 ? app.actions.choose_files : app.actions.choose_folder))
          picked = std::move(chosen);
      }
    }
    // A click or Escape outside the target closes the menu.
    if ((in.any_click || in.escape_pressed) && !target.hovered) app.chooser_open = false;
  }

  // The notices share the line at y1, so at most one is shown: a failure hides the settings note,
  // which hides the one about raised rights.
  if (app.job.state == CompressJob::State::Failed) {
    // The add command's own English lines set names in as they are.
    paint_fitted_text_owned(ctx, painter, true, message_line(failure_first_line(app.job.message)),
                            toolkit::FontId{"ui-light", 12}, cx, y1, 460, toolkit_colour(palette.danger_text));
  } else if (app.settings_unsaved) {
    paint_fitted_text(ctx, painter, true, tr("Settings cannot be saved: changes last until the window closes."),
                      toolkit::FontId{"ui-light", 11.5f}, cx, y1, 460, toolkit_colour(palette.marked_text));
    // No path at all gives an empty second line; the warning above it still appears.
    const std::optional<std::filesystem::path> file = settings_path();
    paint_fitted_text_owned(ctx, painter, true, content_label(display_text(file ? file->native() : std::string())),
                            toolkit::FontId{"ui-light", 11.5f}, cx, y1 + 17, 460, toolkit_colour(palette.fg_dim));
  } else if (app.elevated_note) {
    paint_fitted_text(ctx, painter, true,
                      tr("Running as administrator: Windows blocks drag and drop from Explorer."),
                      toolkit::FontId{"ui-light", 11.5f}, cx, y1, 460, toolkit_colour(palette.marked_text));
    paint_fitted_text(ctx, painter, true,
                      tr("Use the links above, or start quobra normally (not as administrator)."),
                      toolkit::FontId{"ui-light", 11.5f}, cx, y1 + 17, 460, toolkit_colour(palette.fg_dim));
  }

  if (placed && unplaced) {
    play_ui_sound(UiSound::Click);
    // `unplaced` refers to app.unplaced_request itself, so the request must stay set until the job
    // has been given its paths and output.
    std::vector<std::string> paths;
    for (const auto& item : unplaced->items) paths.push_back(item.string());
    // "Beside" uses the output path that came with the request. The other answer passes on just
    // the files and leaves the place to compress_into_destination.
    if (*placed == "place-beside") start_compress_job(app, paths, unplaced->output, false);
    else app.actions.compress_into_destination(app, paths);
    // A destination that is refused leaves the request waiting for another try.
    if (app.job.running()) app.unplaced_request.reset();
  }
  if (picked) {
    // A single path may be a later volume of a set, so the first one is looked up before the
    // check. Resetting `picked` then stops the archive from being compressed as well. Two or more
    // paths go straight to compression, even if they are archives.
    if (picked->size() == 1) {
      std::string first = find_first_volume(picked->front());
      if (is_qob_archive(first)) {
        app.dialog = extract_dialog_for(first);
        play_ui_sound(UiSound::Pop);
        picked.reset();
      }
    }
    // Passes on the paths as they were picked, not the result of the volume lookup.
    if (picked) app.actions.compress_into_destination(app, *picked);
  }
  // The ring turns and the arrow bobs; under a modal dialog, which covers
  // the zone, they wait.
  if (!app.dialog.is_open()) ctx.request_repaint_after(0.033);
}

}  // namespace quobra
