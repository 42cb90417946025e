#pragma once
// One-line text edits drawn by the widget library's InputText inside the
// current library window. The text is handed over in a buffer of the edit's
// capacity made for the call: for secrets that buffer is a SecretBytes and
// the caller's SecretBytes is replaced whole, never grown in place; every
// copy the library keeps while editing (its wide and narrow text buffers,
// the text from before editing, the undo records and the queue of typed
// characters) is overwritten with zeros when editing ends, when a frame ends
// with no edit being edited, and when the library's context goes.
//
// Window thread only, between the library's NewFrame and Render.

#include <string>
#include <string_view>

#include "toolkit/geometry.h"
#include "toolkit/text_edit.h"

namespace quobra {
class SecretBytes;
}

namespace quobra::toolkit {

struct TextEditStep {
  bool active_before = false;  // being edited when the call began
  bool active_after = false;
  bool changed = false;
  bool submitted = false;      // Enter ended editing
};

// take_focus starts editing (the library makes it active within a frame);
// end_editing (Escape) stops it keeping the text as it is.
TextEditStep show_library_text_edit(std::string_view id, const Rect& rect, std::string& text,
                                    const TextEditOptions& options, bool take_focus, bool end_editing);
TextEditStep show_library_secret_edit(std::string_view id, const Rect& rect, SecretBytes& text,
                                      const TextEditOptions& options, bool take_focus, bool end_editing);

// Sets the library up so that typing never moves typed characters to a new
// block, leaving the old one unwiped: call once after creating its context.
void prepare_library_for_secrets();

// Wipes the typed-character queue, and the library's text state unless an
// edit is active now; call once a frame after the frame was rendered.
void wipe_idle_text_edit_state();
// Wipes them whatever is active, leaving no edit active.
void wipe_text_edit_state();

}  // namespace quobra::toolkit
