#pragma once
// What the archiver window asks of its window beyond painting: the monitor,
// the zoom factor, the window's size and place, closing it, and the files
// dropped on it or dragged over it. The toolkit's window commands and drops
// take this role once they are part of the toolkit port; until then the
// window runs on a port that knows no monitor and receives no drops, and the
// tests on a recording one.

#include <filesystem>
#include <optional>
#include <vector>

#include "toolkit/geometry.h"

namespace quobra {

class ArchiverWindowPort {
 public:
  virtual ~ArchiverWindowPort() = default;

  // Points; nothing when the window system does not say.
  virtual std::optional<toolkit::Vec2> monitor_size() const = 0;
  virtual std::optional<toolkit::Vec2> outer_position() const = 0;
  // Takes effect from the next frame.
  virtual float zoom() const = 0;
  virtual void set_zoom(float zoom) = 0;

  virtual void set_resizable(bool resizable) = 0;
  virtual void set_inner_size(toolkit::Vec2 size) = 0;
  virtual void move_outer(toolkit::Vec2 top_left) = 0;
  // Closes after this frame; the window's exit path runs as for any close.
  virtual void close() = 0;
  virtual void minimise() = 0;
  // The window system moves the window with the pointer from here on.
  virtual void start_system_move() = 0;

  // This frame's drops, in order; items without a path are left out.
  virtual std::vector<std::filesystem::path> dropped_files() = 0;
  virtual bool files_hovering() const = 0;
};

}  // namespace quobra
