#pragma once
// The numbers and texts of the busy overlay and the toast, as plain
// functions: the percentage the ring shows and its easing, the detail line
// with the time left, the short-read delay, and the toast's fade and place.
// The overlay and the toast draw with these every frame.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "oxtel/model/job_msg.h"

namespace quobra {

// A read of an entry shorter than this shows no card, so quick previews
// never flash it.
inline constexpr std::chrono::nanoseconds kReadingOverlayDelay{300'000'000};
// The toast fades out over its last this many seconds.
inline constexpr double kToastFadeSeconds = 0.4;
// While a toast is shown the window draws at least this often (seconds).
inline constexpr double kToastFrameSeconds = 0.05;

// done of total as 0 … 99: the ring never reaches 100 while a job runs. A
// total of 0 (a job that does not count) gives 0; done beyond total is
// clamped to it.
float busy_target_percentage(std::uint64_t done, std::uint64_t total);

// One frame's step of the shown percentage towards the target; the time step
// is held to 0.001 … 1 seconds (a NaN counts as the shortest).
float ease_shown_progress(float shown, float target, double time_step_seconds);

// Seconds since the job started; 0 when the clock cannot measure it (a start
// in the future).
double busy_elapsed_seconds(std::chrono::steady_clock::time_point started, std::chrono::steady_clock::time_point now);

// True while a read job is still in its first 0.3 seconds.
bool busy_overlay_waits(JobKind kind, std::chrono::steady_clock::time_point started,
                        std::chrono::steady_clock::time_point now);

// "{} of {}" and the time spent, with "{} left" while part of the bytes is
// counted: "120.0 MB of 480.0 MB  ·  30 s  ·  1.5 min left". Translated.
std::string busy_detail_line(std::uint64_t done, std::uint64_t total, double elapsed_seconds);

// The time-left estimate in seconds: elapsed × (total − done) ÷ done, or
// nothing before the first byte and once all is counted.
std::optional<double> busy_seconds_left(std::uint64_t done, std::uint64_t total, double elapsed_seconds);

// The busy title of a job kind ("EXTRACTING" …), translated.
std::string busy_title(JobKind kind);

// The toast's opacity for the time it has left: 1 until its last 0.4
// seconds, then down to 0; 0 once expired.
float toast_opacity(double remaining_seconds);

// When the toast needs its next frame: every 50 ms while it fades, and
// otherwise at the start of its fade, so a toast that only waits costs no
// frames of its own and still fades and expires on time.
double toast_next_frame_delay(double remaining_seconds);

// How far above the screen's bottom edge the toast's bottom edge sits: clear
// of the browser's status line while an archive is open.
inline constexpr float toast_bottom_margin(bool archive_open) { return archive_open ? 84.0f : 150.0f; }

}  // namespace quobra
