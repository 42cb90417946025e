/*
 * One function decides zoom, size limits and position from the reported measures, and plans a
 * layout when the mode or zoom differs from the memo. The other picks the size a frame is laid out
 * at while a sent size is still pending. Both keep their state in the caller's memo.
 */
#include "oxtel/state/window_scale.h"

#include <algorithm>
#include <cmath>

namespace quobra {

namespace {

// The compact screens are designed for this many points.
constexpr SizePoints kDesign{508, 568};

}  // namespace

ScalePlan plan_ui_scale(ScaleMemo& memo, const ScaleInputs& in) {
  ScalePlan plan;
  float zoom = in.zoom;
  if (!in.large && in.monitor && in.monitor->width > 0 && in.monitor->height > 0 && zoom > 1.0f) {
    // Monitor points times zoom give its size at zoom 1. A 640 by 400 monitor at zoom 1.5 is 960
    // by 600, so height decides: 600 / 568 is about 1.06.
    const float fit = std::min(in.monitor->width * zoom / kDesign.width, in.monitor->height * zoom / kDesign.height);
    if (fit >= 0.5f && zoom > fit + 0.01f && fit != zoom) {
      plan.zoom = fit;
      zoom = fit;
    }
  }
  // Compares the zoom just planned, not the reported one, so a lowered zoom that is not yet in
  // effect does not request the layout again.
  if (in.large == memo.large && std::fabs(zoom - memo.zoom) < 0.001f) return plan;

  const bool large_changed = in.large != memo.large;
  memo.large = in.large;
  memo.zoom = zoom;
  WindowLayoutRequest layout;
  layout.resizable = in.large;
  if (!in.large) {
    layout.inner = layout.minimum = kCompactWindow;
  } else if (in.monitor) {
    // On a 1000 by 700 monitor this gives 960 by 640, with the minimum staying 880 by 560; on a
    // narrower one the minimum shrinks with the inner size.
    layout.inner = {std::min(in.monitor->width - 40, kLargeWindowMost.width),
                    std::min(in.monitor->height - 60, kLargeWindowMost.height)};
    layout.minimum = {std::min(layout.inner.width, kLargeWindowLeast.width),
                      std::min(layout.inner.height, kLargeWindowLeast.height)};
  } else {
    layout.inner = kLargeWindowMost;
    layout.minimum = kLargeWindowLeast;
  }
  if (large_changed && in.outer) {
    // Keep the centre; never push the top above where it was (at most 40).
    const float cx = in.outer->x + in.outer->width / 2;
    const float cy = in.outer->y + in.outer->height / 2;
    const float x = cx - layout.inner.width / 2;
    // A window at y 100 and 560 high growing to 720 would centre at 20; the limit makes it 40.
    const float y = std::max(cy - layout.inner.height / 2, std::clamp(in.outer->y, 0.0f, 40.0f));
    layout.move_to = SizePoints{std::max(x, 0.0f), std::max(y, 0.0f)};
  }
  plan.layout = layout;
  return plan;
}

SizePoints frame_layout_size(ScaleMemo& memo, std::optional<SizePoints> window_size, SizePoints fallback) {
  auto near = [](SizePoints a, SizePoints b) {
    return std::abs(a.width - b.width) <= 1 && std::abs(a.height - b.height) <= 1;
  };
  if (memo.growing_to) {
    const SizePoints target = *memo.growing_to;
    const bool answered = window_size && (near(*window_size, target) ||
                                          (memo.growing_from && !near(*window_size, *memo.growing_from)));
    // Ten unanswered frames get the target; the next one goes back to the reported size.
    if (answered || memo.growing_frames <= 0) {
      memo.growing_to.reset();
      memo.growing_from.reset();
    } else {
      --memo.growing_frames;
      return target;
    }
  }
  return window_size ? *window_size : fallback;
}

}  // namespace quobra
