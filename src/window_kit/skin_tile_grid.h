#pragma once
// The body of the SKINS dialog's scroll area: every skin as a miniature tile
// (its real background, a mock panel in its colours, four colour dots and its
// name), the chosen or current one outlined with a check badge, and on user
// skins a remove button while the pointer is over them. It never changes the
// registry: clicks come back as requests, a later one in a frame replacing an
// earlier. Only tiles inside the viewport are drawn or take the pointer, so
// their backgrounds come from the background cache as they scroll in.
//
// Window thread, once per frame while the dialog is open.

#include <optional>
#include <string>
#include <vector>

#include "skin/skin.h"
#include "toolkit/painter.h"
#include "toolkit/toolkit_context.h"
#include "window_kit/skin_dialog_layout.h"

namespace quobra {

struct SkinGridRequests {
  std::optional<std::string> remove;
  std::optional<std::string> pick;
};

struct SkinTileGrid {
  SkinGridLayout layout;
  toolkit::Vec2 origin;      // the content's top-left, moved up by the scroll offset
  toolkit::Rect viewport;    // what of the content shows
  const std::vector<skin::SkinRef>* skins = nullptr;
  std::optional<std::string> selected;  // the pending choice
  std::string current_id;
};

void show_skin_tile_grid(toolkit::ToolkitContext& ctx, toolkit::Painter& painter, const SkinTileGrid& grid,
                         SkinGridRequests& requests);

// A skinned corner given as a length, cut to a whole byte (no rounding).
std::uint8_t truncated_radius_byte(float radius);

}  // namespace quobra
