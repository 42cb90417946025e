#pragma once
// What oxtel-gallery draws: every piece of the extractor's drawing kit at
// known places: the icons at 16, 18 and 36 points, the widgets enabled,
// disabled, hovered and selected, a file icon per kind, the title bar and
// header buttons, the busy card, a toast and the language popup.

#include <string>

#include "toolkit/painter.h"
#include "toolkit/toolkit_context.h"

namespace quobra {

inline constexpr toolkit::Vec2 kOxtelGallerySize{1120, 720};

class OxtelGalleryScene {
 public:
  void paint(toolkit::ToolkitContext& ctx, toolkit::Painter& painter);
  // The benchmark's screens: a job's card over the background, redrawn once
  // a second as the window does while a job runs; a toast forever in its fade.
  void paint_overlay_only(toolkit::ToolkitContext& ctx, toolkit::Painter& painter);
  void paint_fading_toast(toolkit::ToolkitContext& ctx, toolkit::Painter& painter);

 private:
  std::string search_;
  std::string filled_ = "holiday photos";
  float rail_offset_ = 120;
  float shown_progress_ = 24.75f;
  bool keep_folders_ = true;
  bool overwrite_ = false;
};

}  // namespace quobra
