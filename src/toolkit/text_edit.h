#pragma once
// The one-line text edit's options and what one frame of it reports. A click
// puts the caret where it points; focus given by request_focus selects the
// whole text, so that typing replaces it. Escape ends editing and keeps the
// text as it stands.

#include <cstddef>
#include <string_view>

#include "toolkit/interaction_areas.h"

namespace quobra::toolkit {

struct TextEditOptions {
  std::string_view hint;        // shown dimmed while the text is empty
  bool enabled = true;          // a disabled edit shows its text and takes no input
  bool masked = false;          // shows bullets; nothing can be copied out of it
  std::size_t max_bytes = 1023;  // longer input is cut at a character boundary
};

struct TextEditResponse {
  Response response;
  bool has_focus = false;    // after this frame
  bool changed = false;      // the text changed this frame
  bool focus_lost = false;   // it had focus and gave it up this frame (Enter, Escape, a click elsewhere)
  bool submitted = false;    // Enter was pressed in it this frame
};

}  // namespace quobra::toolkit
