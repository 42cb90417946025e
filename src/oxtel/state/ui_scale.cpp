/*
 * Gathers the toolkit's zoom, monitor and window rectangle, lets plan_ui_scale decide, and sends
 * what it returns. The size sent is noted in the memo, where frame_layout_size uses it to bridge
 * the frames before the window follows.
 */
#include "oxtel/state/ui_scale.h"

namespace quobra {

void update_ui_scale(ScaleMemo& memo, toolkit::ToolkitContext& ctx, bool large) {
  ScaleInputs in;
  in.large = large;
  in.zoom = ctx.zoom_factor();
  if (auto monitor = ctx.monitor_size()) in.monitor = SizePoints{monitor->x, monitor->y};
  if (auto outer = ctx.outer_rect()) in.outer = ScreenRect{outer->min.x, outer->min.y, outer->width(), outer->height()};
  const ScalePlan plan = plan_ui_scale(memo, in);
  if (plan.zoom) ctx.set_zoom_factor(*plan.zoom);
  if (!plan.layout) return;
  const WindowLayoutRequest& layout = *plan.layout;
  ctx.set_maximised(false);
  ctx.set_resizable(layout.resizable);
  ctx.set_min_inner_size({layout.minimum.width, layout.minimum.height});
  ctx.set_inner_size({layout.inner.width, layout.inner.height});
  memo.growing_to = layout.inner;
  // Cleared first, so that a size from an earlier request is not kept when the rectangle is
  // unknown.
  memo.growing_from.reset();
  if (in.outer) memo.growing_from = SizePoints{in.outer->width, in.outer->height};
  memo.growing_frames = kFramesToWaitForSize;
  if (layout.move_to) ctx.set_outer_position({layout.move_to->width, layout.move_to->height});
}

}  // namespace quobra
