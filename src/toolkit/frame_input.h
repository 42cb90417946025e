#pragma once
// Everything a frame's input holds beyond time: the pointer, key presses in
// the order they came, typed text, the modifiers held now, and files dropped
// on or dragged over the window. The window gathers it from its events; the
// recording context takes it from the test; a window application may rewrite
// it in its raw-input hook before the frame is drawn.

#include <optional>
#include <string>
#include <vector>

#include "toolkit/geometry.h"
#include "toolkit/interaction_areas.h"
#include "toolkit/keyboard.h"

namespace quobra::toolkit {

// Files being dragged over the window and not yet dropped. The paths can be
// empty while the drag's source has not told them yet.
struct FileHover {
  std::vector<std::string> paths;
  Vec2 position;  // points, in the window
  friend bool operator==(const FileHover&, const FileHover&) = default;
};

struct FrameInput {
  PointerInput pointer;
  std::vector<KeyPress> keys;        // in order, auto-repeats included
  std::string typed_text;            // UTF-8, in order
  Modifiers modifiers;               // held at the frame's start
  std::vector<std::string> dropped_files;  // dropped this frame, in order
  std::optional<FileHover> file_hover;     // while a drag of files is over the window
  double time_step = 0;              // seconds since the previous frame
};

}  // namespace quobra::toolkit
