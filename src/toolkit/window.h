#pragma once
// Opens the program's window and drives it: a borderless SDL window over
// X11 (XWayland under Wayland) with a GL 3.3 core context, frames only on
// request, and the application object called once per frame on this thread.
// Returns when the window closes; an error text when there is no display or
// no GL 3.3, so that the caller can fall back to its text notice.

#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "toolkit/geometry.h"
#include "toolkit/painter.h"
#include "toolkit/rgba8.h"
#include "toolkit/texture.h"
#include "toolkit/toolkit_context.h"

namespace quobra::toolkit {

// The application a window drives. Called only on the window thread.
class WindowApp {
 public:
  virtual ~WindowApp() = default;
  // One frame: draw through the painter and ask for the next frame.
  virtual void update(ToolkitContext& context, Painter& painter) = 0;
  // Once, when the window closes for any reason, before the GL context goes.
  virtual void on_exit() {}
  virtual Rgba8 clear_colour() const { return kTransparent; }
  // Sees and may rewrite each frame's input before update is called.
  virtual void raw_input_hook(FrameInput& input) { (void)input; }
};

// What a test or benchmark learns after each frame is on screen.
struct FrameReport {
  std::uint64_t frame = 0;        // 0 for the first
  double update_seconds = 0;      // the application's update and painting
  double render_seconds = 0;      // drawing and finishing on the GPU
  std::uint64_t texture_bytes = 0;
  std::function<RgbaImage()> read_framebuffer;  // straight RGBA of the whole window
  std::function<void()> close;    // closes the window after this frame
};

struct WindowOptions {
  std::string title = "Quobra";
  Vec2 inner_size{500, 560};  // points
  bool resizable = false;
  // Straight-alpha picture for the window manager (row by row, 4 bytes a pixel).
  RgbaImage icon;
  // Pixels per point; nothing means the framebuffer's own scale.
  std::optional<float> pixels_per_point;
  std::function<void(const FrameReport&)> after_frame;
};

using AppCreator = std::function<std::unique_ptr<WindowApp>(ToolkitContext&)>;

std::expected<void, std::string> run_window(const WindowOptions& options, const AppCreator& create_app);

}  // namespace quobra::toolkit
