#include "archiver/dialogs/open_package_dialog.h"

#include <atomic>
#include <utility>

#include "archiver/dialogs/dialog_host.h"
#include "archiver/dialogs/dialog_parts.h"
#include "i18n/translate.h"
#include "settings/settings_file.h"
#include "sfx/ui_sounds.h"
#include "skin/skin_registry.h"
#include "util/unicode_trim.h"
#include "window_kit/form_widgets.h"
#include "window_kit/label_painting.h"
#include "window_kit/package_summary.h"
#include "window_kit/painted_widgets.h"
#include "window_kit/skin_buttons.h"
#include "window_kit/toolkit_colour.h"
#include "window_kit/window_utilities.h"

namespace quobra {

using toolkit::Rect;

namespace {

constexpr float kPanelWidth = 470, kPanelHeight = 544;

void add_package_summary(DialogForm& form, const OpenPackageDialogState& state) {
  const PackageSummaryFacts facts{state.info.name, state.info.author, state.info.file_count, state.info.count};
  const float height = package_summary(form.ctx(), nullptr, 0, 0, form.width(), state.cover.texture(), facts,
                                       state.cover.loading());
  const Rect rect = form.take(height);
  if (form.measuring()) return;
  package_summary(form.ctx(), form.painter(), rect.centre().x, rect.min.y, form.width(), state.cover.texture(), facts,
                  state.cover.loading());
}

void show_open_package_panel(DialogForm& form, OpenPackageDialogState& state, const FolderChooser& choose_folder) {
  const skin::Palette p = skin::current_palette();
  add_package_summary(form, state);
  const std::string_view description = trim_unicode_space(state.info.description);
  if (!description.empty()) add_wrapped_label(form, description, 12.5f, toolkit_colour(p.fg_dim));
  if (state.info.eula) {
    add_caption_label(form, tr("EULA"));
    show_terms_box(form, *state.info.eula);
    add_wrapped_label(form, tr("This package comes with a EULA. Read it, then click I approve to extract it."), 11.5f,
                      toolkit_colour(p.fg_dim));
    approval_button(form, state.approved);
  }
  form.space(2);
  add_caption_label(form, tr("PASSWORD"));
  password_field(form, state.password);
  add_caption_label(form, tr("DESTINATION FOLDER"));
  show_destination_chooser(form, state.destination, choose_folder);
}

// Never blocks: takes the job's outcome once its thread has ended. Runs
// before anything is drawn, so the frame that collects the outcome draws the
// view that follows from it, and asks for the next frame.
void collect_finished_job(DialogFrame& frame, OpenPackageDialogState& state) {
  if (!state.job || !state.job->thread->finished()) return;
  std::optional<PackageOpenOutcome> outcome = state.job->thread->take();
  frame.app.workers.remove(state.job->worker);
  state.job.reset();
  frame.ctx.request_repaint();
  if (!outcome) {
    state.message = tr("Internal error while extracting.");
    return;
  }
  if (!*outcome) {
    state.message = std::move(outcome->error());
    return;
  }
  play_ui_sound(UiSound::Success);
  state.result_folder = std::move((*outcome)->destination);
  state.result_count = (*outcome)->files;
  state.message.reset();
  // Nothing asks for it again: the result view has no password field.
  state.password.clear();
}

void start_extraction(DialogFrame& frame, OpenPackageDialogState& state) {
  settings_set("package_dest", trimmed_package_destination(state.destination));
  toolkit::RepaintHandle repaint = frame.ctx.repaint_handle();
  // The job's thread asks for the frames of its start and end (JobFrames);
  // the unpacking itself asks for none.
  auto request = std::make_shared<PackageOpenRequest>(package_open_request(state, {}));
  // Its own stop flag, set by every close of the window; it lives as long as
  // the thread's request and the registry's cancel.
  auto stop = std::make_shared<std::atomic<bool>>(false);
  request->cancel = stop.get();
  PackageOpenJob job = state.run_job ? state.run_job : PackageOpenJob(run_package_open_job);
  auto thread = BackgroundJob<PackageOpenOutcome>::start(
      [request, stop, job = std::move(job)]() -> PackageOpenOutcome { return job(*request); }, frame.app.launch_thread,
      [repaint] { repaint.request_repaint(); });
  if (!thread) {
    // No thread could be had: nothing runs, and the form stays as it was.
    state.message = tr("Extraction failed");
    return;
  }
  RunningPackageOpen running;
  running.thread = *thread;
  // A closing window stops the unpacking (what it was writing is removed)
  // and waits for it.
  running.worker = frame.app.workers.add({[stop] { stop->store(true); }, [t = running.thread] { t->wait(); }});
  state.job = std::move(running);
  state.message.reset();
  play_ui_sound(UiSound::Start);
}

void draw_result_view(DialogFrame& frame, const OpenPackageDialogState& state, const Rect& panel,
                      const skin::Palette& p) {
  const float l = panel.min.x, t = panel.min.y, r = panel.max.x, b = panel.max.y;
  paint_check_badge(frame.painter, toolkit_colour(p.ok), frame.centre_x, t + 96);
  paint_paragraph(frame.ctx, frame.painter, package_result_text(state.result_count, *state.result_folder),
                  toolkit_colour(p.fg), l + 30, t + 150, panel.width() - 60, 14);
  if (skin_pill_button(frame.ctx, frame.painter, {{l + 30, b - 70}, {l + 210, b - 26}}, tr("Close"), false,
                       "pkgopen-close2")) {
    frame.close();
    return;
  }
  if (skin_pill_button(frame.ctx, frame.painter, {{r - 210, b - 70}, {r - 30, b - 26}}, tr("Open folder"), true,
                       "pkgopen-folder"))
    open_externally(*state.result_folder);
}

}  // namespace

PackageOpenOutcome run_package_open_job(const PackageOpenRequest& request) { return open_package(request); }

std::expected<std::unique_ptr<OpenPackageDialogState>, std::string> open_package_dialog(const std::string& path) {
  auto info = read_package_info(path);
  if (!info) return std::unexpected(info.error().message);
  auto state = std::make_unique<OpenPackageDialogState>();
  state->package_path = path;
  state->info = std::move(*info);
  state->approved = !state->info.eula.has_value();
  state->destination = proposed_package_destination();
  return state;
}

std::string proposed_package_destination() {
  if (auto stored = settings_get("package_dest"); stored && !trim_unicode_space(*stored).empty()) return *stored;
  return settings_destination();
}

std::string trimmed_package_destination(std::string_view destination) {
  return std::string(trim_unicode_space(destination));
}

bool package_extract_ready(const OpenPackageDialogState& state) {
  return !state.job && state.approved && !state.password.empty() &&
         !trim_unicode_space(state.destination).empty();
}

PackageOpenRequest package_open_request(const OpenPackageDialogState& state, RepaintRequest repaint) {
  PackageOpenRequest request;
  request.package = state.package_path;
  request.password = state.password.clone();
  request.destination = trimmed_package_destination(state.destination);
  request.approved_eula = state.info.eula;
  request.window = std::move(repaint);
  return request;
}

std::string package_result_text(std::uint64_t files, std::string_view folder) {
  if (files == 1) return tr("{} file extracted to {}", files, folder);
  return tr("{} files extracted to {}", files, folder);
}

void draw_open_package_dialog(DialogFrame& frame, OpenPackageDialogState& state) {
  const skin::Palette p = skin::current_palette();
  const Rect panel = frame.panel(kPanelWidth, kPanelHeight);
  const float l = panel.min.x, t = panel.min.y, r = panel.max.x, b = panel.max.y;
  collect_finished_job(frame, state);
  paint_modal_panel(frame.painter, panel);
  paint_dialog_title(frame, tr("OPEN PACKAGE"), t + 30);
  // Closes in every state; a running job goes on in the window's registry.
  if (paint_close_button(frame.ctx, frame.painter, "pkgopen-close", t, r)) {
    frame.close();
    return;
  }
  if (state.result_folder) {
    draw_result_view(frame, state, panel, p);
    return;
  }
  if (!state.cover.asked() && state.info.cover) state.cover.load(frame.ctx, "pkg-open-cover", *state.info.cover);
  state.cover.update(frame.ctx);
  // The form gives up the room the error line takes above the buttons.
  const float message_room = error_band_height(frame.ctx, state.message, r - l - 40);
  draw_scrolled_form(frame, "pkgopen-form", {{l + 20, t + 74}, {r - 20, b - 74 - message_room}}, [&](DialogForm& form) {
    show_open_package_panel(form, state, frame.app.actions.choose_extraction_folder);
  });
  // A message that came with this frame gets its room in the next.
  if (error_band_height(frame.ctx, state.message, r - l - 40) != message_room) frame.ctx.request_repaint();
  paint_error_band(frame.ctx, frame.painter, state.message, l + 20, r - l - 40, b - 62);
  if (skin_pill_button(frame.ctx, frame.painter, {{l + 20, b - 62}, {l + 220, b - 18}}, tr("Cancel"), false,
                       "pkgopen-cancel")) {
    frame.close();
    return;
  }
  if (skin_pill_button(frame.ctx, frame.painter, {{r - 220, b - 62}, {r - 20, b - 18}}, tr("Extract"), true,
                       "pkgopen-go") &&
      package_extract_ready(state))
    start_extraction(frame, state);
}

}  // namespace quobra
