/*
 * Draws the extract dialog and drives its worker thread. Each frame first collects a finished job,
 * then shows either the result view or the form, with progress while a job runs. start_extraction
 * copies the form into a request and stores the running job in the ExtractDialogState, which the
 * session reaches through its look. Progress and cancelling pass between window and worker through
 * the shared BYTES_DONE, BYTES_TOTAL and CANCEL_REQUESTED values. The small text and rule
 * functions at the end of the file depend only on their arguments and the current language.
 */
#include "archiver/dialogs/extract_dialog.h"

#include <algorithm>
#include <system_error>

#include <fmt/format.h>

#include "archiver/dialogs/dialog_host.h"
#include "archiver/dialogs/dialog_parts.h"
#include "archiver/extract_job.h"
#include "i18n/translate.h"
#include "sfx/ui_sounds.h"
#include "skin/skin_registry.h"
#include "util/display_text.h"
#include "util/progress_state.h"
#include "window_kit/form_widgets.h"
#include "window_kit/label_painting.h"
#include "window_kit/painted_widgets.h"
#include "window_kit/skin_buttons.h"
#include "window_kit/skinned_primitives.h"
#include "window_kit/toolkit_colour.h"
#include "window_kit/window_utilities.h"

namespace quobra {

namespace fs = std::filesystem;
using toolkit::Rect;
using toolkit::Vec2;

namespace {

// A fixed ASCII set, independent of the locale, and without the negative-char problem of
// std::isspace.
bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// A path with no last component, such as one ending in a separator, gives an empty name.
std::string archive_name(const fs::path& path) {
  if (!path.has_filename()) return {};
  return display_to_string(path.filename());
}

// The first look the dialog was opened with, which also carries its job.
ExtractDialogState& look_of(ExtractDialogSession& session) { return *session.look; }

// The form's body, run twice a frame by draw_scrolled_form, so it must add the same rows both
// times. The statement and password rows appear only for archives that need them.
void show_legal_approval_panel(DialogForm& form, ExtractDialogState& state, const FolderChooser& choose_folder) {
  const skin::Palette p = skin::current_palette();
  if (state.legal_statement) {
    add_wrapped_label(form,
                      tr("This archive comes with a legal statement. Read it, then approve it to open the archive."),
                      11.5f, toolkit_colour(p.fg_dim));
    show_terms_box(form, *state.legal_statement);
    approval_button(form, state.approved);
    form.space(6);
  }
  if (state.encrypted) {
    add_caption_label(form, tr("PASSWORD"));
    password_field(form, state.password);
    form.space(6);
  }
  add_caption_label(form, tr("DESTINATION FOLDER"));
  show_destination_chooser(form, state.destination, choose_folder);
}

// Never blocks: takes the job's result once its thread has ended. A body
// that threw leaves no result, and the dialog says the extraction failed.
// Runs before anything is drawn, so the frame that collects the result
// draws the view that follows from it, and asks for the next frame.
void collect_finished_job(DialogFrame& frame, ExtractDialogSession& session) {
  ExtractDialogState& state = look_of(session);
  // Testing finished() first is what keeps take() from waiting on the window thread.
  if (!state.job || !state.job->thread || !state.job->thread->finished()) return;
  std::optional<ExtractOutcome> outcome = state.job->thread->take();
  // The worker leaves the registry while state.job still holds its id; the reset on the next line
  // would lose it.
  frame.app.workers.remove(state.job->worker);
  // Clearing the job is what returns the dialog to its editable form, or to the finished view once
  // a result is set below.
  state.job.reset();
  state.started.reset();
  frame.ctx.request_repaint();
  if (!outcome) {
    state.message = tr("Extraction failed");
    return;
  }
  if (auto* failed = std::get_if<ExtractFailed>(&*outcome)) {
    play_ui_sound(UiSound::Error);
    state.message = std::move(failed->message);
    return;
  }
  auto& done = std::get<ExtractSucceeded>(*outcome);
  // An extraction with warnings still counts as done and gets the finished view, but it sounds
  // like an error.
  play_ui_sound(done.warnings.empty() ? UiSound::Success : UiSound::Error);
  // From here on draw_extract_dialog shows the finished view instead of the form. The pair holds
  // the folder first and the file count second.
  state.result.emplace(std::move(done.destination), done.files);
  // At most kShownWarningLines are kept, as the finished view draws one row for each and does not
  // scroll.
  const std::size_t shown = std::min(done.warnings.size(), kShownWarningLines);
  session.result_warnings.assign(std::make_move_iterator(done.warnings.begin()),
                                 std::make_move_iterator(done.warnings.begin() + static_cast<std::ptrdiff_t>(shown)));
  state.message.reset();
}

void draw_progress(DialogFrame& frame, ExtractDialogSession& session, const Rect& panel, const skin::Palette& p) {
  ExtractDialogState& state = look_of(session);
  // Relaxed loads suffice for display, but the two values may not belong to the same moment;
  // extract_percentage therefore tolerates done being above total.
  const std::uint64_t done = BYTES_DONE.load(std::memory_order_relaxed);
  const std::uint64_t total = BYTES_TOTAL.load(std::memory_order_relaxed);
  const double percentage = extract_percentage(done, total);
  const float l = panel.min.x + 20, r = panel.max.x - 20, b = panel.max.y;
  const Rect track{{l, b - 104}, {r, b - 96}};
  const std::uint8_t radius = skinned_corner(4, p.radius_scale);
  frame.painter.fill_rounded_rect(track, radius, with_alpha(p.shade, 200));
  // 430 is the panel's 470 points less 20 on either side, so 50 % fills 215 points. At zero the
  // fill is left out, as it would have no width.
  if (percentage > 0)
    frame.painter.fill_rounded_rect({track.min, {l + 430 * static_cast<float>(percentage) / 100, track.max.y}}, radius,
                                    toolkit_colour(p.accent));
  double elapsed = 0;
  if (state.started)
    elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - *state.started).count();
  paint_fitted_text_owned(frame.ctx, frame.painter, true, extract_progress_line(done, total, elapsed),
                          {"ui", 11.5f}, frame.centre_x, b - 114, 430, toolkit_colour(p.fg_dim));
}

void start_extraction(DialogFrame& frame, ExtractDialogState& state) {
  ExtractRequest request;
  request.archive_path = state.archive_path;
  // The request gets its own copy of the password, so the form still holds it for another try
  // after a failure.
  request.password = state.password.clone();
  request.destination = trimmed_destination(state.destination);
  // Only a statement the user approved here goes with the job.
  if (state.legal_statement && state.approved) request.approved_statement = state.legal_statement;
  request.repaint = frame.ctx.repaint_handle();
  auto running = spawn_extract_thread(frame.app.workers, std::move(request), frame.app.launch_thread);
  if (!running) {
    // No thread could be had: nothing runs, so the form stays as it was.
    state.message = tr("Extraction failed");
    return;
  }
  // The start time is read before the job is moved into the state; it feeds the estimate of the
  // time left.
  state.started = running->started;
  state.job = std::move(*running);
  // An earlier message is cleared only once a thread runs, so a failed launch leaves its own
  // message standing.
  state.message.reset();
  play_ui_sound(UiSound::Start);
}

// Lays out from the top down with a running y, so the warning heading and the wrapped paragraph
// push later rows down, while the two buttons stay fixed to the panel's bottom edge.
void draw_finished_view(DialogFrame& frame, ExtractDialogSession& session, const Rect& panel, const skin::Palette& p) {
  const ExtractDialogState& state = look_of(session);
  const float l = panel.min.x, t = panel.min.y, r = panel.max.x, b = panel.max.y, cx = frame.centre_x;
  paint_check_badge(frame.painter, toolkit_colour(p.ok), cx, t + 96);
  float y = t + 150;
  if (!session.result_warnings.empty()) {
    // Files were written, but not all as the archive holds them: say so first.
    paint_fitted_text(frame.ctx, frame.painter, true, tr("Extracted, with warnings"), {"ui", 13}, cx, y + 8, 410,
                      toolkit_colour(p.danger_text));
    y += 26;
  }
  y += paint_paragraph(frame.ctx, frame.painter, extract_result_text(state.result->second, state.result->first),
                       toolkit_colour(p.fg), l + 30, y, panel.width() - 60, 14);
  y += 10;
  for (const std::string& line : session.result_warnings) {
    // The extractor's warnings are its own English lines quoting stored names.
    paint_fitted_text_owned(frame.ctx, frame.painter, true, message_line(terminal_safe_text(line)), {"ui-light", 11.5f},
                            cx, y + 8, 410, toolkit_colour(p.fg_dim));
    y += 18;
  }
  if (skin_pill_button(frame.ctx, frame.painter, {{l + 30, b - 70}, {l + 210, b - 26}}, tr("Open folder"), true,
                       "extract-folder"))
    open_externally(state.result->first);
  if (skin_pill_button(frame.ctx, frame.painter, {{r - 210, b - 70}, {r - 30, b - 26}}, tr("Close"), false,
                       "extract-done-close"))
    frame.close();
}

}  // namespace

std::string extract_size_summary(std::uint64_t total_size, std::uint32_t volume_count) {
  std::string size = format_size_short(total_size);
  // A count of 0 is treated like a single volume: only the size is shown.
  if (volume_count <= 1) return size;
  return fmt::format("{}  ·  {} {}", display_value(size), display_value(std::to_string(volume_count)), tr("volumes"));
}

double extract_percentage(std::uint64_t done, std::uint64_t total) {
  // An unknown or empty total counts as 0 %, which also avoids dividing by zero.
  if (total == 0) return 0;
  // Done is capped at the total, so 150 of 100 gives 100 and the bar cannot run past its track.
  // Converting before multiplying avoids integer overflow.
  return static_cast<double>(std::min(done, total)) * 100.0 / static_cast<double>(total);
}

std::string extract_progress_line(std::uint64_t done, std::uint64_t total, double elapsed_seconds) {
  const double percentage = extract_percentage(done, total);
  // An estimate needs some progress to divide by. Requiring total above done also keeps the
  // unsigned subtraction from wrapping, and drops the estimate when nothing is left.
  if (done > 0 && total > done) {
    // Assumes the average speed so far continues: 25 of 100 bytes in 10 seconds leaves 10 × 75 /
    // 25 = 30 seconds.
    const double remaining = elapsed_seconds * static_cast<double>(total - done) / static_cast<double>(done);
    return fmt::format("{}  {}  ·  {}", tr("EXTRACTING"), display_value(fmt::format("{:.0f} %", percentage)),
                       tr("{} left", format_duration(remaining)));
  }
  return fmt::format("{}  {}", tr("EXTRACTING"), display_value(fmt::format("{:.0f} %", percentage)));
}

std::string extract_result_text(std::uint64_t files, std::string_view folder) {
  // Only exactly one file takes the singular; zero uses the plural text.
  if (files == 1) return tr("{} file extracted to {}", files, folder);
  return tr("{} files extracted to {}", files, folder);
}

// Strips the ends only: "  /a b " becomes "/a b". Text made of nothing but spaces becomes empty,
// which extract_allowed refuses.
std::string trimmed_destination(std::string_view destination) {
  while (!destination.empty() && is_space(destination.front())) destination.remove_prefix(1);
  while (!destination.empty() && is_space(destination.back())) destination.remove_suffix(1);
  return std::string(destination);
}

bool extract_allowed(const ExtractDialogState& state, bool compression_running) {
  // Approval is required even without a statement, although the form then has no approval button,
  // so such a state must arrive already approved. A password is demanded only for encrypted
  // archives, and its correctness is not checked here.
  return !compression_running && state.approved && (!state.encrypted || !state.password.empty()) &&
         !trimmed_destination(state.destination).empty();
}

void draw_extract_dialog(DialogFrame& frame, ExtractDialogSession& session) {
  ExtractDialogState& state = look_of(session);
  const skin::Palette p = skin::current_palette();
  const Rect panel = frame.panel(470, 544);
  const float l = panel.min.x, t = panel.min.y, r = panel.max.x, b = panel.max.y, cx = frame.centre_x;
  // Must come before `running` is read, or the frame that collects the result would still draw the
  // dialog as busy.
  collect_finished_job(frame, session);
  paint_modal_panel(frame.painter, panel);
  paint_dialog_title(frame, tr("EXTRACT"), t + 30);
  const bool running = state.job.has_value();
  // While the worker runs neither the cross nor Escape closes: Escape asks it to stop.
  if (paint_close_button(frame.ctx, frame.painter, "extract-close", t, r) && !running) {
    frame.close();
    return;
  }
  if (state.result) {
    draw_finished_view(frame, session, panel, p);
    return;
  }

  paint_glow_label(frame.ctx, frame.painter, content_label(archive_name(state.archive_path)), {"display", 21}, toolkit_colour(p.fg),
                   cx, t + 62, 1, with_alpha(p.accent, 6));
  paint_text_centered_owned(frame.ctx, frame.painter, extract_size_summary(state.total_size, state.volume_count),
                            {"ui-light", 12.5f}, toolkit_colour(p.fg_dim), cx, t + 84);
  // In the 470 by 544 panel this leaves 430 by 326 points for the form. It ends 118 points above
  // the bottom so that the progress line, message and buttons stay clear of it.
  const Rect content{{l + 20, t + 100}, {r - 20, b - 118}};
  draw_scrolled_form(frame, "extract-form", content, [&](DialogForm& form) {
    show_legal_approval_panel(form, state, frame.app.actions.choose_extraction_folder);
  });

  if (state.job) draw_progress(frame, session, panel, p);
  if (state.message)
    // The extraction's own messages quote stored names.
    paint_fitted_text_owned(frame.ctx, frame.painter, true, message_line(terminal_safe_text(*state.message)),
                            {"ui-light", 11.5f}, cx, b - 70, 430, toolkit_colour(p.danger_text));

  if (skin_pill_button(frame.ctx, frame.painter, {{l + 20, b - 62}, {l + 220, b - 18}}, tr("Cancel"), false,
                       "extract-cancel")) {
    if (running) {
      play_ui_sound(UiSound::Cancel);
      // This only raises a flag. The dialog stays open and busy until the worker has ended and a
      // later frame collects its outcome.
      CANCEL_REQUESTED.store(true);
    } else {
      frame.close();
      return;
    }
  }
  // Leaving here keeps the Extract button away while a job runs, so a second one cannot be started
  // over it.
  if (running) {
    if (frame.escape_pressed) CANCEL_REQUESTED.store(true);
    return;
  }
  // The button is painted only when the rule holds, because the second operand is not evaluated
  // otherwise. A compression running in the main window hides it too.
  if (extract_allowed(state, frame.app.job.running()) &&
      skin_pill_button(frame.ctx, frame.painter, {{r - 220, b - 62}, {r - 20, b - 18}}, tr("Extract"), true,
                       "extract-go"))
    start_extraction(frame, state);
}

}  // namespace quobra
