#pragma once
// One frame's key presses as screens read them: in order, less the presses a
// focused text edit keeps for itself and less those a screen consumed (a
// dialog that closes on Escape consumes it, so the screen under it does not
// act on the same press).
//
// Plain state of the window thread.

#include <vector>

#include "toolkit/keyboard.h"

namespace quobra::toolkit {

class FrameKeys {
 public:
  void frame_started(const std::vector<KeyPress>& presses, bool text_edit_focused, bool multiline_edit = false);
  std::vector<KeyPress> presses() const;
  bool pressed(Key key) const;
  // Takes the first remaining press of the key; false when there is none.
  bool consume(Key key);
  // Forgets the frame's presses, overwriting them: they may have typed a password.
  void clear();

 private:
  struct Entry {
    KeyPress press;
    bool gone = false;
  };
  std::vector<Entry> entries_;
};

}  // namespace quobra::toolkit
