#pragma once
// The extractor's window over the toolkit: the frame update that follows the
// shared settings, collects the job, paints the screen and the open dialog
// and asks for the next frame, and the exit that joins every worker.

#include <memory>
#include <optional>
#include <string>

#include "oxtel/app/extract_batches.h"
#include "oxtel/state/extractor_app.h"
#include "toolkit/painter.h"
#include "toolkit/toolkit_context.h"

namespace quobra {

// The settings both programs share, looked at on the first frame and then
// every 2 seconds so a change made in the archiver reaches this window.
// The environment's choices win: with QUOBRA_GUI_SKIN or QUOBRA_GUI_LANG set
// (even empty) that setting is not followed.
struct SharedSettingsFollower {
  double next_read = 0;  // input time of the next read
  bool skin_fixed = false;      // QUOBRA_GUI_SKIN: the skin is not followed
  bool language_fixed = false;  // QUOBRA_GUI_LANG: the language is not followed
  // True when it read the settings in this frame. `changed` tells whether
  // the language or the skin changed, so the frame asks for the next at once.
  bool follow(double now, bool* changed = nullptr);
};

// The delay before the next frame: 1 s while a job runs; 33 ms on the start
// screen, the self-extractor screen and in extract-here or extract-to
// batches; 250 ms for the browser.
double next_frame_delay(const ExtractorApp& app);

// Everything the window needs to be built, taken from the start-up.
std::unique_ptr<ExtractorApp> create_extractor_app(toolkit::ToolkitContext& context, GuiStart start,
                                                   AppHost& host);

// One frame: settings, the job's result, the screen and the dialog.
void update_extractor_window(ExtractorApp& app, AppHost& host, SharedSettingsFollower& settings,
                             toolkit::ToolkitContext& context, toolkit::Painter& painter);

}  // namespace quobra
