/*
 * Draws the window of a self-extracting archive and starts its extraction. In each frame
 * show_sfx_screen paints the chrome, the title and the input rows, and then the one body that
 * sfx_phase picks from SfxState and from whether a job is running. The browse, open-folder and
 * extract clicks are only noted in SfxClicks while painting and carried out once the frame is
 * drawn; approval, cancelling and the About dialog act on the spot. An extraction goes from
 * start_sfx_extraction through build_sfx_job to the host, which supplies the job's body. While it
 * runs, the ring reads the process-wide byte counters, and Cancel answers through a process-wide
 * flag.
 */
#include "oxtel/screens/sfx_screen.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include <fmt/format.h>

#include "i18n/translate.h"
#include "launch/read_job_options.h"
#include "legal/legal_statement.h"
#include "oxtel/kit/busy_progress.h"
#include "oxtel/kit/screen_chrome.h"
#include "oxtel/kit/skinned_widgets.h"
#include "oxtel/kit/widget_metrics.h"
#include "oxtel/model/exists_choice.h"
#include "oxtel/screens/statement_box.h"
#include "settings/settings_file.h"
#include "skin/skin_registry.h"
#include "util/display_text.h"
#include "util/progress_state.h"
#include "util/text_trim.h"
#include "window_kit/label_painting.h"
#include "window_kit/painted_widgets.h"
#include "window_kit/progress_ring.h"
#include "window_kit/skin_buttons.h"
#include "window_kit/skinned_primitives.h"
#include "window_kit/toolkit_colour.h"
#include "window_kit/window_utilities.h"

namespace quobra {

namespace {

using toolkit::Rect;
using toolkit::Rgba8;
using toolkit::Vec2;

// The most characters of a failure message that sfx_message_line keeps for its single row.
constexpr std::size_t kMessageCharacters = 80;

Rect centred_rect(Vec2 centre, float width, float height) {
  return {{centre.x - width / 2, centre.y - height / 2}, {centre.x + width / 2, centre.y + height / 2}};
}

// What the user asked for in this frame, carried out after drawing.
struct SfxClicks {
  bool browse = false;
  bool open_folder = false;
  bool extract = false;
};

// The chrome is painted before show_sfx_screen looks for app.sfx, so the window can be moved and
// the About dialog opened even when there is no archive state.
void paint_frame_and_chrome(ExtractorApp& app, AppHost& host, toolkit::ToolkitContext& ctx,
                            toolkit::Painter& painter, const Rect& rect, const skin::Palette& p) {
  const float k = p.radius_scale;
  const float cx = rect.centre().x, top = rect.min.y;
  paint_screen_background(ctx, painter, rect, 22 * k);
  paint_glow_disc(painter, with_alpha(p.accent, 30), {cx, top + 300}, 210, p.glow_strength);
  painter.stroke_rounded_rect(rect, rounded_corner(22 * k), {1, with_alpha(p.accent_soft, 46)},
                              toolkit::StrokeSide::Inside);

  // The window has no decorations: its top strip moves it. The buttons are
  // registered after the strip, so they take the pointer over it.
  if (ctx.interact("sfx-drag", compact_screen_top_band(rect), toolkit::Sense::Drag).drag_started)
    ctx.start_system_move();
  // About opens only while no other dialog is up, since assigning app.modal would replace the open
  // one and lose what it holds.
  const Vec2 corner{rect.max.x - 26, top + 26};
  if (paint_title_bar(ctx, painter, centred_rect(corner, 26, 26)) && std::holds_alternative<NoModal>(app.modal)) {
    app.modal = AboutModal{};
    host.play_sound(UiSound::Pop);
  }

  // A label held as one shaped text is moved so that its middle lies at top + 25 whatever its
  // height: one 14 points high starts at top + 19 + 6 − 7 = top + 18. The other layout keeps the
  // unshifted top + 19.
  const Rgba8 caption_ink = toolkit_colour(p.accent_text);
  const LabelLayout caption = fit_label_to_width(ctx, tr("SELF-EXTRACTING ARCHIVE"), {"ui", 9.5f}, caption_ink, 1.2f, 300);
  Vec2 at{rect.min.x + 22, top + 19};
  if (std::holds_alternative<SharedShapedText>(caption)) at.y += 6 - label_size(caption).y / 2;
  paint_label_layout(caption, painter, caption_ink, at);
}

// The Browse button beside the destination field: it only looks active
// while it can act.
bool paint_browse_button(toolkit::ToolkitContext& ctx, toolkit::Painter& painter, const Rect& r, bool idle,
                         bool job_running, const skin::Palette& p) {
  const toolkit::Response response = ctx.interact("sfx-browse", r, toolkit::Sense::Click);
  const bool lit = response.hovered && idle;
  const std::uint8_t radius = rounded_corner(10 * p.radius_scale);
  painter.fill_rounded_rect(r, radius, with_alpha(p.accent, lit ? 70 : 34));
  painter.stroke_rounded_rect(r, radius, {1, with_alpha(p.accent_soft, 120)}, toolkit::StrokeSide::Inside);
  paint_fitted_text_owned(ctx, painter, true, tr("Browse"), {"ui", 13}, r.centre().x, r.centre().y, r.width() - 10,
                          toolkit_colour(lit ? p.fg : p.fg_dim));
  if (response.hovered) ctx.set_cursor(toolkit::CursorShape::PointingHand);
  return response.clicked && !job_running;
}

// Needs state.terms to be set, which the Terms phase guarantees. The box takes the height between
// y + 18 and 124 points above the window's bottom, so a password row makes it shorter rather than
// pushing the button down. Approval changes the state at once, but the phase of this frame is
// already chosen, so the next body appears with the next frame.
void paint_terms_body(toolkit::ToolkitContext& ctx, toolkit::Painter& painter, SfxState& state, const Rect& rect,
                      float y, const skin::Palette& p) {
  const float cx = rect.centre().x;
  paint_small_caption(ctx, painter, tr("TERMS"), {rect.min.x + 28, y});
  const Rect box{{rect.min.x + 24, y + 18}, {rect.max.x - 24, rect.max.y - 124}};
  const std::uint8_t radius = rounded_corner(10 * p.radius_scale);
  painter.fill_rounded_rect(box, radius, with_alpha(p.shade, 190));
  painter.stroke_rounded_rect(box, radius, {1, with_alpha(p.accent_soft, 70)}, toolkit::StrokeSide::Inside);
  statement_scroll(ctx, painter, {box.min + Vec2{6, 6}, box.max - Vec2{6, 6}}, *state.terms);
  if (skin_pill_button(ctx, painter, centred_rect({cx, rect.max.y - 62}, 220, 44), tr("I approve"), true,
                       "sfx-approve"))
    approve_sfx_terms(state);
}

// Needs state.done_folder to be set, which the Done phase guarantees. The folder's name goes
// through terminal_safe_text before it is drawn; the click later opens the stored path itself, not
// this display form.
void paint_done_body(toolkit::ToolkitContext& ctx, toolkit::Painter& painter, const SfxState& state,
                     const Rect& rect, const skin::Palette& p, SfxClicks& clicks) {
  const float cx = rect.centre().x, top = rect.min.y;
  const Rgba8 ok = toolkit_colour(p.ok);
  painter.stroke_circle({cx, top + 330}, 40, {3, ok});
  const Vec2 check[] = {{cx - 18, top + 330}, {cx - 5, top + 343}, {cx + 19, top + 316}};
  painter.polyline(check, {3, ok});
  paint_glow_label(ctx, painter, tr("DONE"), {"ui", 12}, toolkit_colour(p.ok_text), cx, top + 396, 3, with_alpha(p.ok, 5));
  paint_fitted_text_owned(ctx, painter, true, content_label(terminal_safe_text(*state.done_folder)), {"ui-light", 12},
                          cx, top + 418, rect.width() - 40, toolkit_colour(p.fg_dim));
  if (skin_pill_button(ctx, painter, centred_rect({cx, top + 462}, 170, 40), tr("Open folder"), true, "sfx-open"))
    clicks.open_folder = true;
}

// The whole-number percentage with a small "%" beside it, the pair centred
// on the ring and the sign's foot at four fifths of the number's height.
void paint_ring_percentage(toolkit::ToolkitContext& ctx, toolkit::Painter& painter, float shown, Vec2 centre,
                           Rgba8 ink) {
  // NaN becomes 0 and the rest is clamped before the cast, because converting a double outside the
  // target's range is undefined in C++. The work is done in double since a float cannot hold the
  // largest 32-bit value exactly. 41.6 shows as 42, and −3 as 0.
  const double rounded = std::round(static_cast<double>(shown));
  const auto whole = static_cast<std::uint32_t>(
      std::clamp(std::isnan(rounded) ? 0.0 : rounded, 0.0, double(std::numeric_limits<std::uint32_t>::max())));
  const auto number = ctx.layout_line(std::to_string(whole), {"display-light", 38});
  const auto percent = ctx.layout_line("%", {"display", 14});
  if (!number || !percent) return;
  const float width = number->size.x + 2 + percent->size.x;
  const float left = centre.x - width / 2;
  // With a number 40 points high and a sign 15 high, the sign starts 0.8 × 40 − 15 = 17 points
  // below the number's top and so ends at 32, four fifths of the way down.
  const float number_top = centre.y - 1 - number->size.y / 2;
  painter.text(*number, {left, number_top}, ink);
  painter.text(*percent, {left + number->size.x + 2, number_top + 0.8f * number->size.y - percent->size.y}, ink);
}

void paint_extracting_body(ExtractorApp& app, AppHost& host, toolkit::ToolkitContext& ctx,
                           toolkit::Painter& painter, const Rect& rect, const skin::Palette& p) {
  const float cx = rect.centre().x, top = rect.min.y;
  // The two counters are read separately while the job moves them, so they may not belong to the
  // same moment. A total of at least 1 and a done count capped at it keep the share between 0 and
  // 1: 0 of 0 counts as 0 of 1, and 500 of 400 as 400 of 400.
  const std::uint64_t total = std::max<std::uint64_t>(BYTES_TOTAL.load(std::memory_order_relaxed), 1);
  const std::uint64_t done = std::min(BYTES_DONE.load(std::memory_order_relaxed), total);
  // The eased value is kept in app between frames and moves by the frame's time step, so the ring
  // glides towards the real percentage instead of jumping.
  app.shown_progress =
      ease_shown_progress(app.shown_progress, busy_target_percentage(done, total), ctx.input().time_step);

  const Vec2 ring{cx, top + 320};
  painter.stroke_circle(ring, 62, {8, toolkit_colour(p.track)});
  paint_progress_ring(painter, ring, 62, app.shown_progress / 100, toolkit_colour(p.accent));
  paint_ring_percentage(ctx, painter, app.shown_progress, ring, toolkit_colour(p.fg));
  paint_glow_label(ctx, painter, tr("EXTRACTING"), {"ui", 12}, toolkit_colour(p.accent_text), cx, top + 408, 3,
                   with_alpha(p.accent, 5));
  const double elapsed = app.job ? busy_elapsed_seconds(app.job->started, host.now()) : 0;
  if (auto left = sfx_time_left(done, total, elapsed))
    paint_fitted_text_owned(ctx, painter, true, std::move(*left), {"ui-light", 12}, cx, top + 432, rect.width() - 40,
                            toolkit_colour(p.fg_dim));
  // This only raises the flag. app.job stays in place, so the screen remains in the Extracting
  // phase until the job itself has been cleared.
  if (skin_pill_button(ctx, painter, centred_rect({cx, top + 462}, 140, 36), tr("Cancel"), false, "sfx-cancel")) {
    host.play_sound(UiSound::Cancel);
    CANCEL_REQUESTED.store(true, std::memory_order_relaxed);
  }
}

void paint_ready_body(toolkit::ToolkitContext& ctx, toolkit::Painter& painter, const SfxState& state,
                      const Rect& rect, const skin::Palette& p, SfxClicks& clicks) {
  const float cx = rect.centre().x, top = rect.min.y;
  const bool ready = sfx_request_ready(state);
  // The readiness is tested again beside the click because the button's flag alone does not rule a
  // click out: the Cancel button passes false there and still acts on its clicks.
  if (skin_pill_button(ctx, painter, centred_rect({cx, top + 322}, 240, 52), tr("Extract"), ready, "sfx-go") && ready)
    clicks.extract = true;
  if (state.message)
    paint_fitted_text_owned(ctx, painter, true, message_line(sfx_message_line(*state.message)), {"ui-light", 12}, cx,
                            top + 372, rect.width() - 40, toolkit_colour(p.danger_text));
  // The hint has its own row 24 points under the message, so a failure and the request for a
  // password can show together.
  if (state.encrypted && state.password.empty())
    paint_fitted_text_owned(ctx, painter, true, tr("This archive is encrypted: type its password."),
                            {"ui-light", 11.5f}, cx, top + 396, rect.width() - 40, toolkit_colour(p.fg_dim));
}

}  // namespace

// The order of the tests is the rule. A statement not yet approved hides everything else, and a
// finished folder wins over a running job, so done_folder has to be empty for the ring to appear.
SfxPhase sfx_phase(const SfxState& state, bool job_running) {
  if (state.terms && !state.approved) return SfxPhase::Terms;
  if (state.done_folder) return SfxPhase::Done;
  if (job_running) return SfxPhase::Extracting;
  return SfxPhase::Ready;
}

// The 66 points between the two values are the password row: its caption at 184, its field from
// 202 to 238, then a gap of 12 to 250. Moving that row in show_sfx_screen means changing these
// numbers too.
float sfx_first_body_caption_y(float top, bool encrypted) { return top + (encrypted ? 250 : 184); }

// The destination is judged without its surrounding blanks, the password as typed: a folder of two
// spaces is not ready, while a password of two spaces is.
bool sfx_request_ready(const SfxState& state) {
  if (trim_whitespace(state.destination).empty()) return false;
  return !state.encrypted || !state.password.empty();
}

// Without a line break, find gives npos and substr keeps the whole message. A carriage return left
// by a CRLF ending is dropped, so "Disk full\r\nTry again" gives "Disk full". Empty input stays
// empty.
std::string sfx_message_line(std::string_view message) {
  std::string_view line = message.substr(0, message.find('\n'));
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  return cut_to_characters(line, kMessageCharacters);
}

// A count of 0 or 1 gives the size alone; from 2 on, the count and the translated word for volumes
// follow it.
std::string sfx_subtitle(std::uint64_t archive_size, std::uint32_t volumes) {
  const std::string size = format_size_short(archive_size);
  if (volumes <= 1) return size;
  return fmt::format("{}  \u00b7  {} {}", display_value(size), display_value(std::to_string(volumes)), tr("volumes"));
}

// An elapsed time that is negative, infinite or NaN counts as 0, so a clock that steps back cannot
// reach the estimate. When busy_seconds_left has no estimate the result is empty, and the caller
// leaves the row out.
std::optional<std::string> sfx_time_left(std::uint64_t done, std::uint64_t total, double elapsed_seconds) {
  const double e = std::isfinite(elapsed_seconds) && elapsed_seconds > 0 ? elapsed_seconds : 0;
  auto left = busy_seconds_left(done, total, e);
  if (!left) return std::nullopt;
  return tr("{} left", format_duration(*left));
}

// An unset setting is passed on as it is, so the default is chosen in exists_choice_of_setting and
// not here.
OverwriteMode sfx_overwrite_mode(const std::optional<std::string>& setting) {
  return exists_choice_mode(exists_choice_of_setting(setting));
}

// The acceptance is stored under exe_path together with the statement's text. build_sfx_job gives
// the job the same path, and the two must stay the same for the approval to apply to that job.
void approve_sfx_terms(SfxState& state) {
  state.approved = true;
  // The window's jobs never accept on their own (they cannot ask), so the
  // approval given here is what lets the core read the archive.
  if (state.terms) remember_accepted_statement(state.exe_path, *state.terms);
}

// The password is cloned, so the field keeps its own copy for another try after a failure. The
// destination is trimmed here as in the readiness tests, so " /tmp/out " extracts into "/tmp/out".
// The overwrite setting is read at every build, so a change applies from the next extraction.
SfxJob build_sfx_job(const SfxState& state) {
  SfxJob job;
  job.options = build_read_job_options(state.exe_path, state.password.clone());
  job.options.command = CommandCode::ExtractWithPaths;
  job.destination = std::string(trim_whitespace(state.destination));
  job.options.destination_dir = job.destination;
  job.options.overwrite_mode = sfx_overwrite_mode(settings_get("oxtel_exists"));
  return job;
}

// Returns false and changes nothing when there is no archive, a job is already running, approval
// is not set or the destination is blank. The approved flag is tested even when there is no
// statement, so it must be set for those archives too. Whether a password is still needed is left
// to sfx_request_ready.
bool start_sfx_extraction(ExtractorApp& app, AppHost& host) {
  if (!app.sfx || app.job || !app.sfx->approved || trim_whitespace(app.sfx->destination).empty()) return false;
  SfxJob job = build_sfx_job(*app.sfx);
  // The counters are cleared before the job is handed over; done afterwards, the reset could wipe
  // progress the new job had already reported.
  reset_shared_progress();
  // Storing the job restarts the ring and plays the start sound once more.
  set_running_job(app, host, JobStart{JobKind::Extracting, app.sfx->display_name, host.sfx_body(std::move(job))});
  return true;
}

// The input rows are drawn before the phase is chosen and the body painted, so text typed in this
// frame already counts when the Extract button checks whether it is ready. The rows stay on screen
// in every phase.
void show_sfx_screen(ExtractorApp& app, AppHost& host, toolkit::ToolkitContext& ctx, toolkit::Painter& painter,
                     const Rect& rect) {
  const skin::Palette p = skin::current_palette();
  paint_frame_and_chrome(app, host, ctx, painter, rect, p);
  if (!app.sfx) return;
  SfxState& state = *app.sfx;
  const float cx = rect.centre().x, top = rect.min.y, left = rect.min.x, right = rect.max.x;

  paint_screen_title(ctx, painter, content_label(state.display_name), {cx, top + 56}, 26);
  paint_fitted_text_owned(ctx, painter, true, sfx_subtitle(state.archive_size, state.volumes), {"ui-light", 12}, cx,
                          top + 86, rect.width() - 40, toolkit_colour(p.fg_dim));

  SfxClicks clicks;
  // Taken once, so that the Browse button and the choice of body agree on the same answer for the
  // whole frame.
  const bool job_running = app.job.has_value();
  paint_small_caption(ctx, painter, tr("EXTRACT TO"), {left + 28, top + 118});
  (void)skin_text_field(ctx, painter, {{left + 24, top + 136}, {right - 164, top + 172}}, state.destination,
                        "Destination folder", "sfx-dest", false);
  clicks.browse = paint_browse_button(ctx, painter, {{right - 154, top + 136}, {right - 24, top + 172}},
                                      !job_running && !state.done_folder, job_running, p);
  // Each row moves the cursor past itself, so the statement's caption and
  // box start under the destination even when no password row comes between.
  float y = sfx_first_body_caption_y(top, false);
  // The caption uses the position for no password row, as it is the first thing under the
  // destination; y then moves on to the place after the row, which only the statement's body uses.
  if (state.encrypted) {
    paint_small_caption(ctx, painter, tr("PASSWORD"), {left + 28, y});
    (void)skin_secret_field(ctx, painter, {{left + 24, y + 18}, {right - 24, y + 54}}, state.password, "Password",
                            "sfx-password");
    y = sfx_first_body_caption_y(top, true);
  }

  switch (sfx_phase(state, job_running)) {
    case SfxPhase::Terms: paint_terms_body(ctx, painter, state, rect, y, p); break;
    case SfxPhase::Done: paint_done_body(ctx, painter, state, rect, p, clicks); break;
    case SfxPhase::Extracting: paint_extracting_body(app, host, ctx, painter, rect, p); break;
    case SfxPhase::Ready: paint_ready_body(ctx, painter, state, rect, p, clicks); break;
  }

  // The chooser is waited for on this thread; the frame is drawn already.
  if (clicks.browse && !app.job)
    if (const ChooserAnswer folder = host.choose_folder(tr("Where should the files be extracted?")); !folder)
      app.sfx->message = no_file_chooser_text(folder.error());
    else if (*folder)
      app.sfx->destination = display_text(**folder);
  // done_folder is checked again because it is optional and is dereferenced here, away from the
  // phase test that allowed the button.
  if (clicks.open_folder && app.sfx->done_folder) host.open_with_desktop(*app.sfx->done_folder);
  // Starting comes after all painting, since it fills app.job, which the bodies and the Browse
  // check above depend on.
  if (clicks.extract) {
    host.play_sound(UiSound::Start);
    (void)start_sfx_extraction(app, host);
  }
}

}  // namespace quobra
