#pragma once
// The extractor's window icon, computed so no picture file is needed at run
// time: the archiver's disc and ring with the arrow pointing up, out of the
// archive. 64 × 64 pixels of straight RGBA, rows from the top.

#include "toolkit/texture.h"

namespace quobra {

toolkit::RgbaImage make_extractor_icon();

}  // namespace quobra
