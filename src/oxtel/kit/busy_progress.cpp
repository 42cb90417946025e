/*
 * Turns a job's byte counters and clock readings into the numbers and texts drawn for it, and a
 * toast's remaining time into opacity and frame timing. The functions keep no state between calls:
 * the shown percentage goes into ease_shown_progress and its result is the value to pass in next
 * time. busy_target_percentage supplies the target of that easing, and busy_elapsed_seconds the
 * time that busy_detail_line prints and hands to busy_seconds_left.
 */
#include "oxtel/kit/busy_progress.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include <fmt/format.h>

#include "i18n/translate.h"
#include "window_kit/window_utilities.h"

namespace quobra {

float busy_target_percentage(std::uint64_t done, std::uint64_t total) {
  // Guards the division; with a total of 0, 5 done is cut to 1 of 1 and gives 99.
  const std::uint64_t t = total == 0 ? 1 : total;
  const std::uint64_t d = std::min(done, t);
  return std::min(static_cast<float>(d) / static_cast<float>(t) * 99.0f, 99.0f);
}

float ease_shown_progress(float shown, float target, double time_step_seconds) {
  // NaN is tested first because std::clamp would hand it back unchanged and it would then stick in
  // the shown value.
  const double dt = std::isnan(time_step_seconds) ? 0.001 : std::clamp(time_step_seconds, 0.001, 1.0);
  // The exponential makes the pace independent of the frame rate: two steps of 1/60 s move as far
  // as one of 1/30 s, which takes 0 to about 36.9 for a target of 99.
  const float k = static_cast<float>(1.0 - std::exp(-14.0 * dt));
  return shown + (target - shown) * k;
}

double busy_elapsed_seconds(std::chrono::steady_clock::time_point started, std::chrono::steady_clock::time_point now) {
  if (now <= started) return 0;
  return std::chrono::duration<double>(now - started).count();
}

bool busy_overlay_waits(JobKind kind, std::chrono::steady_clock::time_point started,
                        std::chrono::steady_clock::time_point now) {
  if (kind != JobKind::Reading) return false;
  return now <= started || now - started < kReadingOverlayDelay;
}

std::optional<double> busy_seconds_left(std::uint64_t done, std::uint64_t total, double elapsed_seconds) {
  const std::uint64_t t = total == 0 ? 1 : total;
  // Past this check 0 < done < t, so the division is defined and the unsigned t - done cannot
  // wrap.
  if (done == 0 || done >= t) return std::nullopt;
  return elapsed_seconds * static_cast<double>(t - done) / static_cast<double>(done);
}

std::string busy_detail_line(std::uint64_t done, std::uint64_t total, double elapsed_seconds) {
  // The sizes show the counters as they are: a job that does not count shows
  // "0 B of 0 B", not the 1 that only guards the division.
  const std::string sizes = tr("{} of {}", format_size_short(std::min(done, total)), format_size_short(total));
  const double e = std::isfinite(elapsed_seconds) && elapsed_seconds > 0 ? elapsed_seconds : 0;
  if (auto left = busy_seconds_left(done, total, e))
    return fmt::format("{}  \u00b7  {}  \u00b7  {}", sizes, display_value(fmt::format("{:.0f} s", e)),
                       tr("{} left", format_duration(*left)));
  return fmt::format("{}  \u00b7  {}", sizes, display_value(fmt::format("{:.0f} s", e)));
}

std::string busy_title(JobKind kind) {
  switch (kind) {
    case JobKind::Opening: return tr("OPENING");
    case JobKind::Extracting: return tr("EXTRACTING");
    case JobKind::Deleting: return tr("DELETING");
    case JobKind::Testing: return tr("TESTING");
    case JobKind::Reading: return tr("READING");
  }
  // Reached only by a value outside the listed kinds; with no default label, compilers can still
  // warn about a kind left out.
  return tr("READING");
}

float toast_opacity(double remaining_seconds) {
  // Written as a negation so that NaN, which fails every comparison, counts as expired.
  if (!(remaining_seconds > 0)) return 0;
  return static_cast<float>(std::min(remaining_seconds / kToastFadeSeconds, 1.0));
}

double toast_next_frame_delay(double remaining_seconds) {
  if (!(remaining_seconds > kToastFadeSeconds)) return kToastFrameSeconds;
  // With 5 s left this waits 4.6 s; with 0.42 s left the 0.02 s is raised to 0.05.
  return std::max(remaining_seconds - kToastFadeSeconds, kToastFrameSeconds);
}

}  // namespace quobra
