/*
 * Paints the row that shows and edits the destination folder and carries out its two buttons. Each
 * frame draws and hit-tests the caption, field and buttons first and acts on a click only after
 * the last stroke, so the blocking chooser and the folder creation come after the painting. The
 * text lives in app.destination, edited in place; the settings get a trimmed copy when the field
 * loses focus, a folder is chosen or the folder is opened. Notices go through app.job, which also
 * says whether a job is running.
 */
#include "archiver/destination_row.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <system_error>

#include "archiver/archiver_app.h"
#include "i18n/translate.h"
#include "settings/settings_file.h"
#include "sfx/ui_sounds.h"
#include "skin/skin_registry.h"
#include "util/display_text.h"
#include "util/unicode_trim.h"
#include "window_kit/label_layout.h"
#include "window_kit/label_painting.h"
#include "window_kit/skinned_primitives.h"
#include "window_kit/toolkit_colour.h"
#include "window_kit/window_utilities.h"
#include "window_kit/skin_buttons.h"

namespace quobra {

namespace fs = std::filesystem;
using toolkit::Rect;
using toolkit::Rgba8;
using toolkit::Stroke;
using toolkit::Vec2;

namespace {



// stat follows symbolic links, so a link to a folder counts; a missing, empty or unreadable path
// is simply false.
bool is_folder(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// A notice of this row goes to the job slot, which the drop zone shows; a
// running job keeps its place and its progress.
void notice(ArchiverApp& app, std::string text) {
  if (app.job.running()) {
    // The text is dropped here; the sound alone tells the user that the button failed.
    play_ui_sound(UiSound::Error);
    return;
  }
  app.job = CompressJob::failed(std::move(text));
}

}  // namespace

void remember_destination(const ArchiverApp& app) {
  // Only the stored copy is trimmed; the field keeps the text as typed.
  settings_set("destination", trim_unicode_space(app.destination));
}

void open_destination_folder(ArchiverApp& app) {
  const std::string folder(trim_unicode_space(app.destination));
  if (folder.empty()) {
    notice(app, tr("Choose a destination folder first."));
    return;
  }
  std::error_code error;
  // An existing folder skips the call, which leaves `error` clear; this overload reports failure
  // through `error`.
  if (!is_folder(folder)) fs::create_directories(folder, error);
  // The second look makes sure a folder is really there before it is remembered or opened.
  if (error || !is_folder(folder)) {
    notice(app, tr("Cannot use the destination folder: {}", app.destination));
    return;
  }
  settings_set("destination", folder);
  open_externally(folder);
}

void browse_for_destination(ArchiverApp& app) {
  // The chooser is a callback that may be unset; Browse then does nothing.
  if (!app.actions.choose_destination) return;
  const std::string folder(trim_unicode_space(app.destination));
  std::optional<std::string> start;
  if (is_folder(folder)) start = folder;
  std::optional<std::string> chosen = app.actions.choose_destination(start);
  // A cancelled chooser leaves both the field and the setting as they were.
  if (!chosen) return;
  app.destination = display_text(*chosen);
  remember_destination(app);
}

// Everything hangs from the bottom of `w`, and only the field stretches with its width. For a `w`
// from 0 to 600 the field spans 24 to 440, the open button 448 to 484 and Browse 494 to 576.
void draw_destination_row(ArchiverApp& app, toolkit::ToolkitContext& ctx, toolkit::Painter& painter, const Rect& w) {
  const skin::Palette palette = skin::current_palette();
  const bool busy = app.job.running();
  const std::uint8_t r10 = skinned_radius(10, palette.radius_scale);

  LabelLayout caption = layout_spaced_label(ctx, tr("SAVE TO"), toolkit::FontId{"ui", 10.5f},
                                            toolkit_colour(palette.fg_dim), 2.0f);
  Vec2 caption_size = label_size(caption);
  bool shaped = std::holds_alternative<SharedShapedText>(caption);
  // Right to left, the caption ends at the right edge of the open button instead of starting near
  // the left edge.
  float caption_x = interface_is_right_to_left() ? w.max.x - 116 - caption_size.x : w.min.x + 28;
  // Shaped text is placed by its height, centred 114 above the bottom; the other layout takes a
  // fixed 120.
  float caption_y = shaped ? w.max.y - 114 - caption_size.y / 2 : w.max.y - 120;
  paint_label_layout(caption, painter, toolkit_colour(palette.fg_dim), {caption_x, caption_y});

  const Rect field{{w.min.x + 24, w.max.y - 100}, {w.max.x - 160, w.max.y - 64}};
  painter.fill_rounded_rect(field, r10, with_alpha(palette.shade, 170));
  painter.stroke_rounded_rect(field, r10, Stroke{1, with_alpha(palette.accent_soft, 60)}, toolkit::StrokeSide::Inside);
  // The field edits the text in place; it is remembered only when the
  // editing ends, never while typing.
  toolkit::TextEditOptions options;
  const std::string hint = tr("Destination folder");
  options.hint = hint;
  options.enabled = !busy;
  options.max_bytes = 4095;
  options.text_colour = toolkit_colour(palette.fg);  // "ui-light" 13, 12 points in from either side
  toolkit::TextEditResponse edit = ctx.text_edit("destination-field", field, app.destination, options);
  if (edit.focus_lost) remember_destination(app);

  const Rect clip = painter.clip();
  const Rect browse{{w.max.x - 106, w.max.y - 100}, {w.max.x - 24, w.max.y - 64}};
  // The hit area is cut to the clip, so a hidden part of the button takes no clicks.
  toolkit::Response browse_area = ctx.interact("destination-browse", toolkit::intersect(browse, clip),
                                               toolkit::Sense::Click);
  painter.fill_rounded_rect(browse, r10, with_alpha(palette.accent, browse_area.hovered && !busy ? 70 : 34));
  painter.stroke_rounded_rect(browse, r10, Stroke{1, with_alpha(palette.accent_soft, 120)},
                              toolkit::StrokeSide::Inside);
  paint_fitted_text(ctx, painter, true, tr("Browse"), toolkit::FontId{"ui", 13}, browse.centre().x, browse.centre().y,
                    72, toolkit_colour(busy ? palette.fg_dim : palette.fg));

  const Rect open{{w.max.x - 152, w.max.y - 100}, {w.max.x - 116, w.max.y - 64}};
  toolkit::Response open_area = ctx.interact("destination-open", toolkit::intersect(open, clip), toolkit::Sense::Click);
  if (open_area.hovered) ctx.set_cursor(toolkit::CursorShape::PointingHand);
  ctx.tooltip("destination-open", tr("Open the destination folder"));
  painter.fill_rounded_rect(open, r10, with_alpha(palette.accent, open_area.hovered ? 70 : 34));
  painter.stroke_rounded_rect(open, r10, Stroke{1, with_alpha(palette.accent_soft, 120)}, toolkit::StrokeSide::Inside);
  Rgba8 icon = !open_area.hovered ? toolkit_colour(palette.fg)
               : palette.dark     ? Rgba8{255, 255, 255, 255}
                                  : toolkit::opaque_rgb(0x102040);
  Vec2 c = open.centre();
  // Offsets from the button's centre, y growing downwards: a folder with its tab at the top left,
  // left open at the lower right where the arrow starts.
  const std::array<Vec2, 7> outline{Vec2{c.x + 1, c.y + 6.5f}, Vec2{c.x - 8, c.y + 6.5f}, Vec2{c.x - 8, c.y - 6},
                                    Vec2{c.x - 3.5f, c.y - 6}, Vec2{c.x - 1.5f, c.y - 4}, Vec2{c.x + 5, c.y - 4},
                                    Vec2{c.x + 5, c.y - 1.5f}};
  painter.polyline(outline, Stroke{1.4f, icon});
  painter.line_segment({c.x - 1, c.y + 3.5f}, {c.x + 7.5f, c.y - 5}, Stroke{1.4f, icon});
  const std::array<Vec2, 3> head{Vec2{c.x + 3, c.y - 5.5f}, Vec2{c.x + 7.5f, c.y - 5.5f}, Vec2{c.x + 7.5f, c.y - 1}};
  painter.polyline(head, Stroke{1.4f, icon});

  if (open_area.clicked) {
    play_ui_sound(UiSound::Pop);
    open_destination_folder(app);
  }
  // The busy test belongs here, as the area is hit-tested even while a job runs.
  if (browse_area.clicked && !busy) {
    play_ui_sound(UiSound::Click);
    browse_for_destination(app);
  }
}

}  // namespace quobra
