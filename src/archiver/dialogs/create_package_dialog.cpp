/*
 * Runs the package dialog: each frame it takes a finished cover import, draws the form, applies
 * what the user did there and collects a finished export. The form holds all state between frames,
 * including the running import and the export job. Both run on workers from the window's registry
 * and ask for a repaint, so the window thread polls for results and does not wait. The create
 * button remembers the choices, builds a request from copies of the form and hands it to a worker,
 * which leaves the form intact for another try if the export fails.
 */
#include "archiver/dialogs/create_package_dialog.h"

#include <system_error>
#include <utility>

#include "archiver/archiver_app.h"
#include "archiver/dialogs/dialog_host.h"
#include "archiver/dialogs/dialog_parts.h"
#include "archiver/dialogs/package_stem.h"
#include "i18n/translate.h"
#include "launch/archive_naming.h"
#include "settings/settings_file.h"
#include "sfx/ui_sounds.h"
#include "skin/skin_registry.h"
#include "util/unicode_trim.h"
#include "window_kit/label_painting.h"
#include "window_kit/painted_widgets.h"
#include "window_kit/skin_buttons.h"
#include "window_kit/skinned_primitives.h"
#include "window_kit/toolkit_colour.h"
#include "window_kit/window_utilities.h"

namespace quobra {

namespace fs = std::filesystem;
using toolkit::Rect;

namespace {

// Less the 88 points above the form and the 74 below it, the height of 544 leaves the scrolled
// form 382 points, and margins of 20 leave it 430 wide. An error line takes its room from those
// 382.
constexpr float kPanelWidth = 470, kPanelHeight = 544;

std::string trimmed(std::string_view text) { return std::string(trim_unicode_space(text)); }

// False when no worker could be started; its reason is the message.
bool import_cover(CreatePackageForm& form, WindowWorkers& workers, const toolkit::RepaintHandle& repaint,
                  const fs::path& path) {
  // Cleared for every new import, so a picture picked in the form does not inherit the click of an
  // earlier drop. A drop therefore has to set the flag after this call.
  form.click_when_imported = false;
  auto refused = form.cover_import.start(workers, path, [repaint] { repaint.request_repaint(); }, form.cover_importer);
  if (refused) form.message = std::move(*refused);
  return !refused;
}

// The choices are stored before the request is built, so they are kept even when no free file name
// is found or no worker starts. The job is set last, and only for an export that really runs,
// because it is what later frames poll.
void start_export(DialogFrame& frame, CreatePackageForm& form) {
  remember_package_choices(form);
  auto request = build_package_request(form);
  if (!request) {
    form.message = std::move(request.error());
    return;
  }
  // Holds its own repaint handle and not the frame, which is gone long before the worker calls
  // this.
  request->window = [repaint = frame.ctx.repaint_handle()] { repaint.request_repaint(); };
  auto running = spawn_package_export(frame.app.workers, std::move(*request), form.exporter, frame.app.launch_thread);
  if (!running) {
    // Nothing runs, so the form stays as it was.
    form.message = tr("Internal error while packaging.");
    return;
  }
  form.job = std::move(*running);
  form.message.reset();
  play_ui_sound(UiSound::Start);
}

// Never blocks: a finished export closes the dialog with its package or
// leaves its message in the form.
void collect_finished_export(DialogFrame& frame, CreatePackageForm& form) {
  if (!form.job) return;
  // Two layers: no value means that the export still runs, while a value holds either the package
  // or an error. The job is dropped in both finished cases, so after an error the form can start a
  // new export.
  std::optional<PackageExportOutcome> outcome = take_finished_package_export(frame.app.workers, *form.job);
  if (!outcome) return;
  form.job.reset();
  if (!*outcome) {
    form.message = std::move(outcome->error());
    return;
  }
  play_ui_sound(UiSound::Success);
  frame.close();
  frame.finished_output =
      FinishedOutput{fs::path((*outcome)->output), (*outcome)->total, std::move((*outcome)->warnings)};
}

}  // namespace

void apply_package_form_events(CreatePackageForm& form, PackageFormEvents events, WindowWorkers& workers,
                               const toolkit::RepaintHandle& repaint) {
  // The result can be ignored, since a refused start has already put its reason in the message.
  // The pick comes before the removal, so if one frame brings both, the removal wins and also
  // drops the import just started.
  if (events.picked_cover_path) (void)import_cover(form, workers, repaint, *events.picked_cover_path);
  if (events.remove_cover) {
    form.cover.reset();
    form.cover_preview.clear();
    form.cover_import.drop();  // no cover means none: a late import must not bring one back
  }
  if (events.added_paths) (void)add_package_paths(form.files, *events.added_paths);
}

bool take_imported_package_cover(CreatePackageForm& form) {
  std::optional<CoverImportOutcome> imported = form.cover_import.take_finished();
  if (!imported) return false;
  // Read and cleared before the outcome is looked at, so a drop that fails does not leave its
  // click for a later picture.
  const bool click = std::exchange(form.click_when_imported, false);
  if (!*imported) {
    form.message = std::move(imported->error());
    return false;
  }
  form.cover = std::move(**imported);
  // Clearing makes the preview count as not asked for, which is what lets the next draw load the
  // new picture; without it the tile would keep the old one.
  form.cover_preview.clear();
  form.message.reset();
  if (click) play_ui_sound(UiSound::Click);
  return true;
}

// A drop is either a cover or package files, not both. Of "a.txt", "b.png" and "c.png" the second
// becomes the cover and the other two are ignored; with no picture among them, every path is added
// to the package. True means that a picture was found, even if no worker could be started for it.
bool take_package_drops(CreatePackageForm& form, WindowWorkers& workers, const toolkit::RepaintHandle& repaint,
                        const std::vector<fs::path>& dropped) {
  for (const fs::path& path : dropped)
    if (is_picture_path(path)) {
      if (import_cover(form, workers, repaint, path)) form.click_when_imported = true;
      return true;
    }
  std::vector<std::string> paths;
  for (const fs::path& path : dropped) paths.push_back(path.string());
  (void)add_package_paths(form.files, paths);
  return false;
}

// Failures here are ignored, because remembering is a convenience and must not stop an export.
// Author and destination are stored trimmed, the terms as typed, and the terms are skipped when
// there is no path to keep them at.
void remember_package_choices(const CreatePackageForm& form) {
  (void)settings_set("package_author", trimmed(form.author));
  (void)settings_set("package_eula_on", form.eula_on ? "1" : "0");
  if (auto path = remembered_eula_path()) {
    std::error_code ec;
    fs::create_directories(path->parent_path(), ec);
    // A failed write keeps the old terms whole; the export goes ahead.
    (void)replace_file_contents(*path, form.eula_text);
  }
  (void)settings_set("package_dest", trimmed(form.destination));
}

// Copies everything out of the form, so the worker shares nothing with later edits. The output
// gets a name that is free in the destination folder, and the one error returned here is that none
// was found. Terms go into the request only while their switch is on, although their text stays in
// the form.
std::expected<PackageExportRequest, std::string> build_package_request(const CreatePackageForm& form) {
  const std::string name = trimmed(form.name);
  const std::string stem = package_file_stem(name);
  const fs::path folder(trimmed(form.destination));
  auto output = unique_archive_path(folder, stem);
  if (!output) return std::unexpected(archive_names_taken_message(folder, stem));
  PackageExportRequest request;
  request.sources = form.files;
  request.name = name;
  request.author = trimmed(form.author);
  request.description = trimmed(form.description);
  request.password = form.password.clone();  // as typed
  request.output = output->string();
  if (form.eula_on) request.eula = trimmed(form.eula_text);
  request.cover = form.cover;
  return request;
}

void draw_create_package_dialog(DialogFrame& frame, CreatePackageForm& form) {
  const Rect panel = frame.panel(kPanelWidth, kPanelHeight);
  const float l = panel.min.x, t = panel.min.y, r = panel.max.x, b = panel.max.y;
  paint_modal_panel(frame.painter, panel);
  paint_dialog_title(frame, tr("CREATE PACKAGE"), t + 30);
  paint_dialog_headline(frame, tr("Package files to share or sell"), t + 62);
  // Also while an export runs: it finishes on its own.
  if (paint_close_button(frame.ctx, frame.painter, "pkg-close", t, r)) {
    frame.close();
    return;
  }
  (void)take_imported_package_cover(form);
  // The preview is loaded once for each cover: asked() holds later frames back until a change
  // clears it, so a picture that does not decode is not tried again on every frame.
  if (form.cover && !form.cover_preview.asked()) form.cover_preview.load(frame.ctx, "pkg-cover", *form.cover);
  form.cover_preview.update(frame.ctx);

  PackageFormEvents events;
  const PackageFormChoosers choosers{frame.app.actions.skin_chooser, frame.app.actions.choose_extraction_folder};
  // The form gives up the room the error line takes above the buttons.
  const float message_room = error_band_height(frame.ctx, form.message, r - l - 40);
  draw_scrolled_form(frame, "pkg-form", {{l + 20, t + 88}, {r - 20, b - 74 - message_room}},
                     [&](DialogForm& f) { show_create_package_form(f, form, events, choosers); });
  // Events are applied after the form has been drawn, so the form's contents do not change while
  // it is being painted. A message set here shows in this frame's error line, but gets its full
  // room in the next.
  apply_package_form_events(form, std::move(events), frame.app.workers, frame.ctx.repaint_handle());
  collect_finished_export(frame, form);
  // Once another dialog is to follow, the rest is skipped, so neither button can act on a form
  // that is about to go.
  if (frame.next_dialog) return;

  // A message that came with this frame gets its room in the next.
  if (error_band_height(frame.ctx, form.message, r - l - 40) != message_room) frame.ctx.request_repaint();
  paint_error_band(frame.ctx, frame.painter, form.message, l + 20, r - l - 40, b - 62);
  if (skin_pill_button(frame.ctx, frame.painter, {{l + 20, b - 62}, {l + 220, b - 18}}, tr("Cancel"), false,
                       "pkg-cancel")) {
    frame.close();
    return;
  }
  // Drawn lit whether or not the form is complete; an incomplete form does nothing.
  if (skin_pill_button(frame.ctx, frame.painter, {{r - 220, b - 62}, {r - 20, b - 18}}, tr("Create Package"), true,
                       "pkg-go") &&
      package_form_ready(form))
    start_export(frame, form);
}

}  // namespace quobra
