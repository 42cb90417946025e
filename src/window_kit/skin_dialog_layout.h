#pragma once
// Where the SKINS dialog's panel and tile grid go, as plain functions of the
// areas they are given: the panel is sized and placed from the main screen's
// area A and the window's area B (the archiver hands 498 × 558; the layout
// follows whatever it is given), and the grid from the panel.

#include <cstddef>

#include "toolkit/geometry.h"

namespace quobra {

inline constexpr float kSkinTileHeight = 58;
inline constexpr float kSkinTileGap = 8;
// Kept free at the grid's right for the scroll bar.
inline constexpr float kSkinGridBarRoom = 14;

struct SkinPanelPlacement {
  toolkit::Rect panel;
  toolkit::Vec2 offset;   // the clamped offset, to store back
  bool place_beside = false;  // still waiting for a window wide enough
};

// An empty B counts as A. With place_beside and a window wide enough for
// the panel beside A, the panel moves to start 8 points right of A; the
// offset is then held so the panel stays 8 points inside B.
SkinPanelPlacement place_skin_panel(const toolkit::Rect& a, const toolkit::Rect& b, toolkit::Vec2 offset,
                                    bool place_beside);

struct SkinGridLayout {
  toolkit::Rect grid;  // the scroll area
  int columns = 2;
  float tile_width = 0;
  std::size_t rows = 0;
  toolkit::Vec2 content;  // the scrolled content's size
};

// status_height: room an import failure's lines take between the grid and
// the buttons (0 without one).
SkinGridLayout skin_grid_layout(const toolkit::Rect& panel, std::size_t skins, float status_height = 0);

// Tile i of the grid whose content starts at origin (list order, row by row).
toolkit::Rect skin_tile_rect(const SkinGridLayout& layout, toolkit::Vec2 origin, std::size_t index);

}  // namespace quobra
