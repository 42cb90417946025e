#pragma once
// The window's size, resizability, position and zoom kept in step with what
// it shows: the scale plan computed from what the toolkit reports about the
// monitor and the window, then sent as window commands. Window thread.

#include "oxtel/state/window_scale.h"
#include "toolkit/toolkit_context.h"

namespace quobra {

// Called at the start of every frame with the memo's flag, and with true or
// false when the browser opens or closes. Sends nothing while nothing
// changed: not maximised, resizable when large, the minimum and then the
// inner size, and a move that keeps the centre when `large` changed.
void update_ui_scale(ScaleMemo& memo, toolkit::ToolkitContext& ctx, bool large);

}  // namespace quobra
