#pragma once
// The self-extractor's screen: the one screen of the window when oxtel runs
// as a self-extracting file. It names the appended archive, asks where to
// unpack it (and for its password, and for approval of its legal
// statement), runs one extraction job with a progress ring, and offers to
// open the folder once everything is written. Its rules and numbers are
// plain functions beside the drawing, so they are tested alone.
//
// The screen owns no state of its own: everything follows from the window's
// SfxState and its job slot. Window thread only; the job talks back through
// the shared byte counters, the cancel flag and its result slot.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "job/job_options.h"
#include "oxtel/app/extractor_app.h"
#include "toolkit/painter.h"
#include "toolkit/toolkit_context.h"

namespace quobra {

// Which body the screen shows, in this order of precedence.
enum class SfxPhase : std::uint8_t {
  Terms,       // a statement waits for "I approve"
  Done,        // everything was extracted without a warning
  Extracting,  // the job runs
  Ready,       // Extract, the message line, the password hint
};
SfxPhase sfx_phase(const SfxState& state, bool job_running);

// Where the caption under the destination row (and the password row of an
// encrypted archive) goes: the rows are 66 points apart from top + 118.
float sfx_first_body_caption_y(float top, bool encrypted);

// Extract is offered (drawn selected, its click taken): a destination that
// is not only white space and, for an encrypted archive, a password.
bool sfx_request_ready(const SfxState& state);

// A probe's error text can run over several lines: the screen shows the
// first, at most 80 characters of it (never a character cut in two).
std::string sfx_message_line(std::string_view message);

// The size under the title, with the volume count when there are several.
std::string sfx_subtitle(std::uint64_t archive_size, std::uint32_t volumes);

// "{} left" while part of the bytes is done, else nothing.
std::optional<std::string> sfx_time_left(std::uint64_t done, std::uint64_t total, double elapsed_seconds);

// The setting oxtel_exists as the core's mode: "overwrite", "skip", and
// renaming for anything else or nothing.
OverwriteMode sfx_overwrite_mode(const std::optional<std::string>& setting);

// "I approve": the statement counts as accepted for the program file, so
// the core, which never asks from a window, extracts it.
void approve_sfx_terms(SfxState& state);

// The extraction of the whole archive into the trimmed destination, with
// the typed password and the overwrite setting.
SfxJob build_sfx_job(const SfxState& state);

// Starts the job unless one runs, the statement is not approved or the
// destination is blank; true when it started.
bool start_sfx_extraction(ExtractorApp& app, AppHost& host);

// Draws the screen over `rect` for this frame and carries out what the user
// asked for once everything is drawn.
void show_sfx_screen(ExtractorApp& app, AppHost& host, toolkit::ToolkitContext& ctx, toolkit::Painter& painter,
                     const toolkit::Rect& rect);

}  // namespace quobra
