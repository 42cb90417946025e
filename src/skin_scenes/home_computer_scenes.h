#pragma once
// Pieces of the home-computer screen scenes that their tests look at.

#include <cstddef>

#include "skin_scenes/scene_canvas.h"

namespace quobra::scenes {

// Right end of program line i (0 ... 6) of the msx screen.
float msx_bar_end(int line);

// The zx-spectrum character grid (72 rows by 64 columns of cells) as a field
// of 0 and 1 over a canvas of w x h.
ValueField zx_character_grid(std::size_t w, std::size_t h);

}  // namespace quobra::scenes
