#pragma once
// The text edits of a window, drawn through the painter port with the
// window's own faces, so that a field shows every character its labels show.
// Each edit's caret, selection, scroll and laid-out lines are kept by id
// between frames and forgotten when a frame passes without the edit. Keys
// and typed text are taken in the order they came, every one of them in the
// frame that brings them, so fast typing is neither lost nor late.
//
// Every line is laid out by the line routine and drawn from that layout
// whether the edit has the focus or not: shaped, in its paragraph's
// direction, its runs in display order. The caret and the selection live in
// byte offsets on grapheme-cluster boundaries and are drawn where the
// layout's map puts them; Left and Right move logically, swapped in a
// right-to-left paragraph.
//
// A masked edit lays out one bullet per cluster and keeps no undo; its
// text lives only in the caller's SecretBytes (see editable_text.h).
//
// Plain state of the window thread; both contexts use it.

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "toolkit/editable_text.h"
#include "toolkit/painter.h"
#include "toolkit/text_edit.h"

namespace quobra::toolkit {

class ToolkitContext;

// Which edit has the keyboard, and whether the program gave it the focus
// (which selects the whole text when the edit takes it).
struct TextEditFocus {
  std::optional<std::string> id;
  bool select_all = false;
};

class TextEdits {
 public:
  TextEdits();
  ~TextEdits();
  TextEdits(const TextEdits&) = delete;
  TextEdits& operator=(const TextEdits&) = delete;

  // A frame starts: edits not drawn during the last frame are forgotten.
  void frame_started();
  bool drawn_last_frame(std::string_view id) const;
  // Whether the edit takes Up, Down and the page keys as well.
  bool is_multiline(std::string_view id) const;

  TextEditResponse show(ToolkitContext& ctx, Painter& painter, TextEditFocus& focus, std::string_view id,
                        const Rect& rect, EditableText& text, const TextEditOptions& options);

  struct State;  // one edit's caret, selection, scroll, layout and undo

 private:
  std::unordered_map<std::string, std::unique_ptr<State>> states_;
};

}  // namespace quobra::toolkit
