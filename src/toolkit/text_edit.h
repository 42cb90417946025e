#pragma once
// A text edit's options and what one frame of it reports. One edit serves
// every field: one line or several, plain or masked. A click puts the caret
// where it points (a double click selects the word, a drag selects); focus
// given by request_focus selects the whole text, so that typing replaces
// it. Enter ends a one-line edit and inserts a line break in a multi-line
// one; Escape ends editing and keeps the text as it stands.

#include <cstddef>
#include <optional>
#include <string_view>

#include "toolkit/interaction_areas.h"
#include "toolkit/rgba8.h"
#include "toolkit/text_layout.h"

namespace quobra::toolkit {

struct TextEditPadding {
  float left = 12, right = 12, top = 0, bottom = 0;
};

struct TextEditOptions {
  // Shown dimmed while the text is empty, on one line; one wider than the
  // field is cut to fit, at a whole word if one fits, ending in "…".
  std::string_view hint;
  bool enabled = true;          // a disabled edit shows its text and takes no input
  bool masked = false;          // shows bullets; nothing can be copied out of it
  bool multiline = false;       // wraps at its width, keeps line breaks, scrolls
  std::size_t max_bytes = std::size_t{1} << 20;  // longer input is cut at a character boundary
  FontId font{"ui-light", 13};
  std::optional<Rgba8> text_colour;  // else the visuals' text colour
  TextEditPadding padding;
  // A sunken fill in the visuals' extreme background; off where the screen
  // paints the field's box itself.
  bool frame = false;
  std::uint8_t frame_radius = 4;
};

struct TextEditResponse {
  Response response;
  bool has_focus = false;    // after this frame
  bool changed = false;      // the text changed this frame
  bool focus_lost = false;   // it had focus and gave it up this frame (Enter, Escape, a click elsewhere)
  bool submitted = false;    // Enter was pressed in a one-line edit this frame
};

}  // namespace quobra::toolkit
