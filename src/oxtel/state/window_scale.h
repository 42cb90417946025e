#pragma once
// Keeping the extractor window's size and zoom in step with what it shows: a
// small fixed window for the start and self-extractor screens, a large
// resizable one for the browser. On a small monitor the zoom is lowered so
// that the small window's design still fits; it is never raised here.
// The plan is computed from what the toolkit reports and handed back as
// requests, so the rule can be checked without a window.

#include <optional>

namespace quobra {

struct SizePoints {
  float width = 0;
  float height = 0;
  bool operator==(const SizePoints&) const = default;
};

struct ScreenRect {
  float x = 0, y = 0, width = 0, height = 0;
};

// The layout last applied: starts as the window is created.
struct ScaleMemo {
  bool large = false;
  float zoom = 1.0f;
  // The inner size last sent, until the window's size changes from what it
  // was when it was sent (window commands run after the frame, so the frame
  // that sends them still has the old size; a window manager may also give
  // another size than the one asked for), and how many more frames to wait
  // for that before believing the window's own size (it may refuse).
  std::optional<SizePoints> growing_to;
  std::optional<SizePoints> growing_from;  // the window's size when it was sent, when known
  int growing_frames = 0;
};

inline constexpr int kFramesToWaitForSize = 10;

// The size the frame lays its screen out at: the size the window is growing
// to while the window still has the size it had when that was sent, else the
// window's own size (the fallback when it reports none). Forgets the sent
// size once the window's size changed or the wait ran out.
SizePoints frame_layout_size(ScaleMemo& memo, std::optional<SizePoints> window_size, SizePoints fallback);

struct ScaleInputs {
  bool large = false;
  float zoom = 1.0f;                      // the toolkit's current zoom factor
  std::optional<SizePoints> monitor;      // in points, when known
  std::optional<ScreenRect> outer;        // the window's rectangle on screen, when known
};

struct WindowLayoutRequest {
  bool resizable = false;
  SizePoints minimum;
  SizePoints inner;
  std::optional<SizePoints> move_to;  // outer position, x and y in `width` and `height`
};

struct ScalePlan {
  std::optional<float> zoom;                  // a new zoom factor for the toolkit
  std::optional<WindowLayoutRequest> layout;  // sent with "not maximised"
};

inline constexpr SizePoints kCompactWindow{500, 560};
inline constexpr SizePoints kLargeWindowMost{1120, 720};
inline constexpr SizePoints kLargeWindowLeast{880, 560};

// Updates the memo and says what to send to the window.
ScalePlan plan_ui_scale(ScaleMemo& memo, const ScaleInputs& in);

}  // namespace quobra
