#pragma once
// The card that covers the browser while a job works on the open archive
// (ring, percentage, title, job text, detail line, Cancel), and the toast, a
// short self-dismissing note near the bottom with an optional "Show" button.
// Both are drawn each frame in foreground layers of their own, the toast's
// above the card's. Window thread; the job's counters and the cancel flag are
// read and written atomically, never waited for.

#include <chrono>
#include <optional>
#include <string_view>

#include "oxtel/model/job_msg.h"
#include "toolkit/toolkit_context.h"

namespace quobra {

// The running job as the card shows it.
struct BusyJobView {
  JobKind kind = JobKind::Opening;
  std::string_view text;  // usually a file name; outside bytes
  std::chrono::steady_clock::time_point started;
};

// Fixed places on the card, in points from its top edge.
inline constexpr toolkit::Vec2 kBusyCardSize{360, 330};
inline constexpr float kBusyRingCentre = 100;
inline constexpr float kBusyRingRadius = 56;

// The card centred on the screen rectangle.
toolkit::Rect busy_card_rect(const toolkit::Rect& screen);

// Draws the card unless a read job is still in its first 0.3 seconds, eases
// `shown_progress` towards the counters, and takes Cancel or Escape once:
// the cancel sound plays and CANCEL_REQUESTED is set, after which the button
// is gone. True in the frame the cancel was asked for.
bool show_busy_overlay(toolkit::ToolkitContext& ctx, const BusyJobView& job, float& shown_progress,
                       const toolkit::Rect& screen, std::chrono::steady_clock::time_point now);

// What a frame of the toast asks of the window.
struct ToastFrame {
  bool remove = false;        // expired, no screen, or its button was used
  bool show_folder = false;   // "Show" was clicked: open the toast's folder
};

// Where the toast's panel goes for content of that width.
toolkit::Rect toast_panel_rect(const toolkit::Rect& screen, float content_width, bool archive_open);

// Draws the toast with `remaining` time left (fading over the last 0.4 s)
// and asks for its next frame: within 50 ms while it fades, at the fade's
// start before that.
ToastFrame show_toast(toolkit::ToolkitContext& ctx, std::string_view text, bool has_folder,
                      std::chrono::steady_clock::duration remaining, const std::optional<toolkit::Rect>& screen,
                      bool archive_open);

}  // namespace quobra
