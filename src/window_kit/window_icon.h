#pragma once
// The archiver's window icon, drawn in code so that no picture file has to be
// found at run time: a dark blue disc, a bright blue ring and a white arrow
// pointing down. 64 × 64 pixels of straight (not premultiplied) RGBA, the form
// window managers take.

#include "toolkit/texture.h"

namespace quobra {

toolkit::RgbaImage make_window_icon();

}  // namespace quobra
