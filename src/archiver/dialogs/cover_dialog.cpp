/*
 * Runs the cover dialog on a draft, the picture and attach switch in CoverDialogState, which
 * reaches the app only when a save succeeds. A chosen or dropped file starts an import on a
 * worker, whose repaint request brings the next draw, and that draw takes the result. Each draw
 * takes a finished import before it looks at the picture, then loads the preview, paints, and
 * handles the buttons. Saving writes the file and then the setting before the app is updated and
 * the dialog closes.
 */
#include "archiver/dialogs/cover_dialog.h"

#include <algorithm>
#include <string_view>
#include <system_error>
#include <utility>

#include "archiver/archiver_app.h"
#include "archiver/dialogs/dialog_host.h"
#include "archiver/dialogs/dialog_parts.h"
#include "i18n/translate.h"
#include "settings/settings_file.h"
#include "sfx/ui_sounds.h"
#include "skin/skin_registry.h"
#include "util/display_text.h"
#include "window_kit/label_painting.h"
#include "window_kit/painted_widgets.h"
#include "window_kit/skin_buttons.h"
#include "window_kit/skinned_primitives.h"
#include "window_kit/toolkit_colour.h"
#include "window_kit/window_utilities.h"

namespace quobra {

namespace fs = std::filesystem;

std::unique_ptr<CoverDialogState> open_cover_dialog(bool cover_on,
                                                    const std::optional<std::vector<std::uint8_t>>& cover_jpeg) {
  auto state = std::make_unique<CoverDialogState>();
  state->picture = cover_jpeg;
  // The switch starts off only for a picture whose cover is off; with no picture it starts on, so
  // choosing one is enough.
  state->attach = cover_on || !cover_jpeg.has_value();
  return state;
}

bool import_cover_into_dialog(CoverDialogState& state, WindowWorkers& workers, const toolkit::RepaintHandle& repaint,
                              const fs::path& file) {
  // Both wishes belong to the import that start() is about to drop; a Save carried over would
  // close the dialog on a different picture.
  state.click_when_imported = false;
  state.save_when_imported = false;
  // The callback holds its own copy of the repaint handle and nothing of `state`, so it may run
  // after the dialog has gone.
  auto refused = state.import.start(workers, file, [repaint] { repaint.request_repaint(); }, state.importer);
  if (refused) state.message = std::move(*refused);
  return !refused;
}

// True only in the one frame where a new picture arrives; a failed import returns false, so it can
// never set off a waiting save.
bool take_imported_cover(CoverDialogState& state) {
  std::optional<CoverImportOutcome> imported = state.import.take_finished();
  if (!imported) return false;
  // Cleared on failure too, so the click cannot sound for a later picture.
  const bool click = std::exchange(state.click_when_imported, false);
  if (!*imported) {
    // The import's own words, as the command line shows them too.
    state.message = std::move(imported->error());
    state.save_when_imported = false;
    return false;
  }
  state.picture = std::move(**imported);
  // The draw loads a preview only when none has been asked for, so without this the tile would
  // keep the previous picture.
  state.preview.clear();
  state.message.reset();
  state.attach = true;
  if (click) play_ui_sound(UiSound::Click);
  return true;
}

bool take_dropped_cover(CoverDialogState& state, WindowWorkers& workers, const toolkit::RepaintHandle& repaint,
                        const std::vector<fs::path>& dropped) {
  auto first = std::find_if(dropped.begin(), dropped.end(), [](const fs::path& p) { return is_picture_path(p); });
  if (first == dropped.end()) return false;
  // Set after the call, which clears the flag. Other pictures in the same drop are ignored.
  if (import_cover_into_dialog(state, workers, repaint, *first)) state.click_when_imported = true;
  return true;
}

OpenFileRequest cover_chooser_request() {
  OpenFileRequest request;
  request.title = tr("Choose a cover picture");
  // Each letter in both cases: a camera's "IMG_0001.JPG" is a picture too.
  ChooserFilter filter{tr("Pictures"), {}};
  for (std::string_view extension : {"png", "jpg", "jpeg", "webp", "bmp", "gif"}) {
    std::string pattern = "*.";
    for (char c : extension) {
      pattern += '[';
      pattern += c;
      // Gives "*.[jJ][pP][gG]" for "jpg". The sum holds for the letters a to z only, so the list
      // must stay lower case and without digits.
      pattern += static_cast<char>(c - 'a' + 'A');
      pattern += ']';
    }
    filter.patterns.push_back(std::move(pattern));
  }
  request.filter = std::move(filter);
  return request;
}

// The file comes first and the setting last, so each refusal returns with the "cover" setting
// unchanged.
CoverSaveDecision save_cover_picture(const CoverDialogState& state) {
  CoverSaveDecision decision;
  if (state.attach && !state.picture) {
    decision.refused = tr("Choose a picture first.");
    return decision;
  }
  // With no path to remember it at, the file step is skipped and the save still goes on.
  if (auto path = remembered_cover_path()) {
    if (state.picture) {
      std::error_code ignored;
      // The result is not looked at; the write below decides whether the save is refused.
      fs::create_directories(path->parent_path(), ignored);
      const std::string_view bytes(reinterpret_cast<const char*>(state.picture->data()), state.picture->size());
      if (auto written = replace_file_contents(*path, bytes); !written) {
        // The system's own words ("Permission denied"): there is no dialog text for it.
        decision.refused = written.error();
        return decision;
      }
    } else {
      // A picture that stayed on disk would come back at the next start.
      std::error_code ec;
      // Removing a file that does not exist is no error, so saving without a picture works when
      // none was ever stored.
      fs::remove(*path, ec);
      if (ec) {
        decision.refused = ec.message();
        return decision;
      }
    }
  }
  (void)settings_set("cover", state.attach ? "1" : "0");
  // A picture with the switch off is still written above but reported as not in use, so switching
  // it on later needs no new import.
  decision.cover_on = state.attach && state.picture.has_value();
  return decision;
}

namespace {

using toolkit::Rect;

// Accepts the toolkit's own click or a primary click completed while the area is hovered.
bool pressed(const toolkit::ToolkitContext& ctx, const toolkit::Response& response) {
  return response.clicked || (response.hovered && primary_click_completed(ctx));
}

void choose_cover(DialogFrame& frame, CoverDialogState& state) {
  if (!frame.app.actions.choose_file) return;
  // The window waits here until the chooser closes; the import does not hold it.
  if (auto chosen = frame.app.actions.choose_file(cover_chooser_request()))
    (void)import_cover_into_dialog(state, frame.app.workers, frame.ctx.repaint_handle(), *chosen);
}

void save_and_close(DialogFrame& frame, CoverDialogState& state) {
  CoverSaveDecision decision = save_cover_picture(state);
  if (decision.refused) {
    // The dialog stays open with the reason, and the app's cover is untouched.
    state.message = std::move(decision.refused);
    return;
  }
  frame.app.cover_on = decision.cover_on;
  frame.app.cover_jpeg = state.picture;
  play_ui_sound(UiSound::Click);
  frame.close();
}

}  // namespace

CoverLayout cover_dialog_layout(const Rect& panel, float paragraph_height) {
  const float l = panel.min.x, t = panel.min.y, r = panel.max.x, b = panel.max.y;
  const float cx = (l + r) / 2;
  const float top = t + 100 + paragraph_height;
  // The tile takes the height left between the paragraph and the rows below, within 120 to 220. In
  // a panel 500 high from 0, a paragraph of 60 puts the top at 160 and gives 362 - 160 = 202; one
  // of 40 would give 222 and is held to 220.
  const float side = std::clamp((b - 138) - top, 120.0f, 220.0f);
  CoverLayout layout;
  layout.tile = {{cx - side / 2, top}, {cx + side / 2, top + side}};
  const float below = layout.tile.max.y;
  layout.switch_row = {{l + 28, below + 14}, {r - 128, below + 32}};
  layout.remove = {{r - 124, below + 8}, {r - 28, below + 38}};
  // Follows the tile: when the side is not clamped this is 86 above the panel's bottom, 20 clear
  // of the buttons.
  layout.message_centre = {cx, below + 52};
  layout.cancel = {{l + 28, b - 66}, {l + 198, b - 22}};
  layout.save = {{r - 198, b - 66}, {r - 28, b - 22}};
  return layout;
}

void draw_cover_dialog(DialogFrame& frame, CoverDialogState& state) {
  const skin::Palette p = skin::current_palette();
  const Rect panel = frame.panel(420, 500);
  paint_modal_panel(frame.painter, panel);
  paint_dialog_title(frame, tr("COVER"), panel.min.y + 32);
  paint_dialog_headline(frame, tr("A picture for your archives"), panel.min.y + 64);
  const float h = paint_paragraph(frame.ctx, frame.painter,
                                  tr("Any picture is cropped square and saved at 1024 × 1024. Click the frame to "
                                     "choose one, or drop it on the window."),
                                  toolkit_colour(p.fg_dim), panel.min.x + 28, panel.min.y + 90, 364, 12.5f);
  const CoverLayout layout = cover_dialog_layout(panel, h);

  const bool imported = take_imported_cover(state);
  // asked() keeps this to one load per picture rather than one per frame.
  if (state.picture && !state.preview.asked()) state.preview.load(frame.ctx, "cover-edit", *state.picture);
  state.preview.update(frame.ctx);
  // Read after the result is taken, so an import that has just finished no longer counts as
  // running.
  const bool importing = state.import.running();
  const toolkit::Response tile_hit = frame.ctx.interact("cover-tile", layout.tile, toolkit::Sense::Click);
  if (tile_hit.hovered) frame.ctx.set_cursor(toolkit::CursorShape::PointingHand);
  // While a picture is imported or decoded the tile stays a plain shade: the
  // old picture or the invitation would flash before the new picture.
  const bool coming = importing || state.preview.loading();
  paint_cover_tile(frame.ctx, frame.painter, layout.tile, importing ? nullptr : state.preview.texture(),
                   coming ? "" : tr("Click to choose a picture"));

  if (draw_switch_row(frame, "cover-attach", layout.switch_row.min.x, layout.switch_row.max.x, layout.switch_row.min.y,
                      state.attach, tr("Attach to new archives"), 420 - 200))
    state.attach = !state.attach;
  if (state.picture && skin_pill_button(frame.ctx, frame.painter, layout.remove, tr("Remove"), false, "cover-remove")) {
    // The switch stays as it is: left on, Save is refused until another picture is chosen.
    state.picture.reset();
    state.preview.clear();
    // No picture means none: an import still running must not bring one back.
    state.import.drop();
    state.save_when_imported = false;
  }
  if (state.message)
    // An import failure may quote the picture's name.
    paint_fitted_text_owned(frame.ctx, frame.painter, true, message_line(terminal_safe_text(*state.message)),
                            {"ui", 12.5f}, layout.message_centre.x, layout.message_centre.y, 364,
                            toolkit_colour(p.danger_text));

  const bool cancel = skin_pill_button(frame.ctx, frame.painter, layout.cancel, tr("Cancel"), false, "cover-cancel");
  if (cancel || frame.escape_pressed) {
    frame.close();
    return;
  }
  // Painted before the tile's click is acted on, so the frame is complete when the chooser blocks.
  const bool save = skin_pill_button(frame.ctx, frame.painter, layout.save, tr("Save"), true, "cover-save");
  if (pressed(frame.ctx, tile_hit)) {
    choose_cover(frame, state);
    return;
  }
  // Save while a picture is imported saves that picture once it arrives;
  // a failed import leaves the dialog open with its message.
  if (save && state.import.running()) {
    state.save_when_imported = true;
    return;
  }
  // A Save pressed during an import fires in the frame its picture arrives. Testing `imported`
  // first keeps the flag until then, and clearing it stops a refused write from being tried again
  // by itself.
  if (save || (imported && std::exchange(state.save_when_imported, false))) save_and_close(frame, state);
}

}  // namespace quobra
