#pragma once
// The centre of the main screen while a compression runs: a ring that fills
// clockwise from the top, the eased percentage inside it (never above 99
// until the job is done), the phase word, the job's label, a line of live
// counters and a Cancel button (Escape cancels too). The ring and its figure
// are also the top of the results view.
//
// Window thread; the counters are read from the process-wide atomics
// without locks and held to each other (done never above total).

#include <cstdint>
#include <string>
#include <vector>

#include "toolkit/geometry.h"
#include "toolkit/painter.h"
#include "toolkit/toolkit_context.h"

namespace quobra {

struct ArchiverApp;

inline constexpr float kRingRadius = 92;

// The percentage the figure moves toward: done / total × 99, total 0 read as 1.
float progress_target_percent(std::uint64_t done, std::uint64_t total);
// One frame of easing toward the target (time constant 1/14 s); dt is held to 0.001 … 1 s.
float eased_percent(float shown, float target, double dt);

// "Ratio 27%   ·   Time 3 s   ·   Size 1.2 MB", or "…" for each value
// before anything was counted or written.
std::string progress_counter_line(std::uint64_t done, std::uint64_t total, std::uint64_t written,
                                  double elapsed_seconds);

// "ANALYSING", "FINISHING" or "COMPRESSING", translated.
std::string progress_phase_word(std::uint8_t phase);

// The track, the ring in its colour and the figure with its "%" inside.
void paint_ring_block(toolkit::ToolkitContext& ctx, toolkit::Painter& painter, float cx, float cy, float fraction,
                      toolkit::Rgba8 ring, unsigned figure);

// The whole view; may set the cancel flag. `time_step` is this frame's input
// time step; `escape_pressed` a press of Escape in this frame.
void draw_progress_view(ArchiverApp& app, toolkit::ToolkitContext& ctx, toolkit::Painter& painter, float cx, float cy,
                        double time_step, bool escape_pressed);

}  // namespace quobra
