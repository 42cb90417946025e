#pragma once
// What a screen may ask of its window frame, which draws no system
// decorations: moves and resizes are started by the window manager from the
// drag that is in progress, so they are asked for when a drag starts.

#include <cstdint>

#include "toolkit/geometry.h"

namespace quobra::toolkit {

// The edge or corner a system resize takes.
enum class ResizeDirection : std::uint8_t {
  North, NorthEast, East, SouthEast, South, SouthWest, West, NorthWest,
};

enum class WindowCommandKind : std::uint8_t {
  SetInnerSize, SetMinInnerSize, SetResizable, SetOuterPosition, Minimise, Close, SetMaximised, ToggleMaximised,
  SetZoom, StartMove, StartResize,
};

// One command as the recording context keeps it.
struct WindowCommand {
  WindowCommandKind kind{};
  Vec2 value;                 // size or position in points; the zoom factor in x
  bool flag = false;          // resizable, maximised
  ResizeDirection direction{};  // resizes
  friend bool operator==(const WindowCommand&, const WindowCommand&) = default;
};

}  // namespace quobra::toolkit
