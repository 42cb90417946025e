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
};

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
