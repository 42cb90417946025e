#pragma once
// The SKINS dialog: a floating panel over the window in which the user
// browses every skin, previews one by clicking its tile, applies it, imports
// a skin file or removes a user skin. It is dragged by its top edge and
// closes with Apply Skin, Cancel, its close button or Escape; every close but
// Apply Skin restores the look of the current skin. Each window keeps one
// SkinDialogState in its own state.
//
// Window thread. The chooser blocks that thread until the user has chosen.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "desktop/file_chooser.h"
#include "toolkit/painter.h"
#include "toolkit/toolkit_context.h"

namespace quobra {

struct SkinDialogState {
  std::optional<std::string> status;    // the last import failure, shown in the status row
  std::optional<std::string> selected;  // the pending choice, being previewed
  toolkit::Vec2 offset;                 // the panel's displacement by dragging
  bool open = false;
  bool place_beside = false;            // move beside the main screen once the window is wide enough
  std::optional<toolkit::Vec2> drag_pointer;  // where the pointer was while the panel is dragged
};

// A is the area the dialog belongs to (the main screen), B the whole window
// (empty: A). The window's top band (its title bar: the buttons and the strip
// that moves the window) stays live while the panel is open, except where
// the panel lies over it; the rest of A takes no pointer. Import asks the
// chooser for one skin file, modal to the parent. Draws nothing while the
// dialog is closed.
void show_skin_dialog(toolkit::ToolkitContext& ctx, const toolkit::Rect& a, const toolkit::Rect& b,
                      const toolkit::Rect& top_band, SkinDialogState& state, FileChooser& chooser,
                      ChooserParent parent = {});

// What the window's skins button does: opening asks for the place beside the
// main screen and forgets the last choice; closing drops the preview.
void toggle_skin_dialog(SkinDialogState& state);

}  // namespace quobra
