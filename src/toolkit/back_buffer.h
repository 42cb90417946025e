#pragma once
// What the renderer and the window's presenter agree on about a frame: which
// pixels it wrote, and what the window's back buffer holds before it.

namespace quobra::toolkit {

// A rectangle of framebuffer pixels, y from the top: columns x <= c < x +
// width, rows y <= r < y + height; empty when either side is not above 0.
struct PixelArea {
  int x = 0, y = 0, width = 0, height = 0;
  bool empty() const { return width <= 0 || height <= 0; }
  bool operator==(const PixelArea&) const = default;
};

enum class BackBuffer {
  // Anything, and all of it is shown: the whole picture must be written.
  Stale,
  // The last frame shown (swapped buffers of known age 1), or only the
  // changed part of it will be shown (copied to the window alone): only
  // what changed must be written.
  ChangedPartSuffices,
};

}  // namespace quobra::toolkit
