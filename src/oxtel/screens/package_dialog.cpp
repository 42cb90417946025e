/*
 * A frame shows either the form or, once a result is there, the done view. Extract builds a
 * request and starts a thread, and dialog.job holds the slot that thread fills. While the slot is
 * held a second Extract is refused. A later frame finds it filled, empties it into a result or an
 * error and drops it, so after a failure the form can be used again.
 */
#include "oxtel/screens/package_dialog.h"

#include "i18n/translate.h"
#include "oxtel/screens/package_panel.h"
#include "settings/settings_file.h"
#include "sfx/ui_sounds.h"
#include "skin/skin_registry.h"
#include "util/unicode_trim.h"
#include "window_kit/painted_widgets.h"
#include "window_kit/skin_buttons.h"
#include "window_kit/skinned_primitives.h"
#include "window_kit/toolkit_colour.h"

namespace quobra {

namespace {

using toolkit::Rect;

// The error is measured and painted with this width; on a card 470 wide it leaves 20 on each side.
constexpr float kErrorWidth = 430;
constexpr float kDoneTextWidth = 410;
constexpr float kDoneTextSize = 14;

// The readiness test and the request both use this, so the folder that was tested is the folder
// that is sent.
std::string trimmed_destination(const PackageOpenModal& dialog) {
  return std::string(trim_unicode_space(dialog.destination));
}

void title(DialogSurface& s) {
  const skin::Palette p = skin::current_palette();
  paint_glow_label(s.ctx, s.painter, tr("OPEN PACKAGE"), {"ui", 11}, toolkit_colour(p.accent_text), s.card.centre().x,
                   s.card.min.y + 30, 3, with_alpha(p.accent, 5));
}

// The done view; true when it closes.
bool draw_done_view(DialogSurface& s, const PackageDone& done, const PackageDialogServices& services) {
  const skin::Palette p = skin::current_palette();
  const Rect& c = s.card;
  paint_check_badge(s.painter, toolkit_colour(p.ok), c.centre().x, c.min.y + 90);
  paint_paragraph(s.ctx, s.painter, package_done_text(done), toolkit_colour(p.fg), c.min.x + 30, c.min.y + 140,
                  kDoneTextWidth, kDoneTextSize);
  // Opening the folder leaves the dialog open. The press is tested before the service, so the
  // button is painted even when there is no service to call.
  if (skin_pill_button(s.ctx, s.painter, {{c.max.x - 210, c.max.y - 70}, {c.max.x - 30, c.max.y - 26}},
                       tr("Open folder"), true, "pkgopen-folder") &&
      services.open_folder)
    services.open_folder(done.destination);
  return skin_pill_button(s.ctx, s.painter, {{c.min.x + 30, c.max.y - 70}, {c.min.x + 210, c.max.y - 26}}, tr("Close"),
                          false, "pkgopen-close2");
}

}  // namespace

// The password is not trimmed, since spaces may be part of it, while a destination made of spaces
// counts as missing.
bool package_extract_ready(const PackageOpenModal& dialog) {
  return !dialog.job && dialog.terms_approved && !dialog.password.empty() && !trimmed_destination(dialog).empty();
}

PackageOpenRequest build_package_request(const PackageOpenModal& dialog) {
  PackageOpenRequest request;
  request.package = dialog.path;
  // Cloned rather than moved, so the field still holds the password if the user has to try again.
  request.password = dialog.password.clone();
  request.destination = trimmed_destination(dialog);
  request.approved_eula = dialog.info.eula;
  return request;
}

bool press_package_extract(PackageOpenModal& dialog, const PackageDialogServices& services, RepaintRequest repaint) {
  if (!package_extract_ready(dialog) || !services.workers) return false;
  // The destination is saved before the request is moved into the job. A failed save is ignored
  // and does not hold up the extraction.
  PackageOpenRequest request = build_package_request(dialog);
  (void)settings_set(kPackageDestinationKey, request.destination);
  request.window = std::move(repaint);
  auto slot = start_package_job(std::move(request), *services.workers, services.extraction);
  // dialog.job stays unset on this path, so Extract remains usable after the message.
  if (!slot) {
    dialog.error = slot.error();
    return false;
  }
  dialog.job = std::move(*slot);
  dialog.error.reset();
  play_ui_sound(UiSound::Start);
  return true;
}

void poll_package_job(PackageOpenModal& dialog) {
  // An unfilled slot is left for a later frame, which keeps the window from waiting on the thread.
  if (!dialog.job || !dialog.job->filled()) return;
  std::optional<PackageOutcome> outcome = dialog.job->take();
  // Dropped whatever the outcome was, because a held slot blocks Extract.
  dialog.job.reset();
  if (!outcome) return;
  if (auto* done = std::get_if<PackageExtracted>(&*outcome)) {
    play_ui_sound(UiSound::Success);
    dialog.result = PackageDone{std::move(done->destination), done->files};
    dialog.error.reset();
  } else if (auto* failed = std::get_if<PackageFailed>(&*outcome)) {
    dialog.error = std::move(failed->text);
  } else {
    dialog.error = tr("Internal error while extracting.");
  }
}

std::string package_done_text(const PackageDone& done) {
  if (done.files == 1) return tr("{} file extracted to {}", 1, done.destination);
  return tr("{} files extracted to {}", done.files, done.destination);
}

bool draw_package_dialog(DialogSurface& s, PackageOpenModal& dialog, const toolkit::TextureHandle& cover,
                         const PackageDialogServices& services, bool cover_coming) {
  title(s);
  if (dialog.result) return draw_done_view(s, *dialog.result, services);
  const Rect& c = s.card;
  // The form gives up the room the error line takes above the buttons.
  const float error_room = error_band_height(s.ctx, dialog.error, kErrorWidth);
  package_body_scroll(s.ctx, s.painter, {{c.min.x + 20, c.min.y + 66}, {c.max.x - 20, c.max.y - 74 - error_room}},
                      cover, {dialog.info, dialog.password, dialog.destination, dialog.terms_approved, cover_coming},
                      services.choose_folder);
  poll_package_job(dialog);
  // The done view, or the room of an error that came with this frame, from the next frame.
  if (dialog.result || error_band_height(s.ctx, dialog.error, kErrorWidth) != error_room) s.ctx.request_repaint();
  paint_error_band(s.ctx, s.painter, dialog.error, c.min.x + 20, kErrorWidth, c.max.y - 62);
  const bool cancel = skin_pill_button(s.ctx, s.painter, {{c.min.x + 20, c.max.y - 62}, {c.min.x + 220, c.max.y - 18}},
                                       tr("Cancel"), false, "pkgopen-cancel");
  const bool x = paint_close_button(s.ctx, s.painter, "pkgopen-x", c.min.y, c.max.x, s.keys.escape);
  if (skin_pill_button(s.ctx, s.painter, {{c.max.x - 220, c.max.y - 62}, {c.max.x - 20, c.max.y - 18}}, tr("Extract"),
                       true, "pkgopen-go")) {
    // The callback is kept by the job and can run after this frame, so it captures the handle by
    // value and not the surface.
    const toolkit::RepaintHandle wake = s.ctx.repaint_handle();
    // A job that could not start leaves its message for the next frame.
    if (!press_package_extract(dialog, services, [wake] { wake.request_repaint(); }) && dialog.error)
      s.ctx.request_repaint();
  }
  return cancel || x;
}

}  // namespace quobra
