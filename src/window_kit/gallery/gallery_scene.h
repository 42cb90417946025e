#pragma once
// What quobra-gallery draws, and the pixel checks of its first frame. The
// scene is a plain function of the context and painter, so its fixed patches
// sit at known points for the checks.

#include <string>
#include <vector>

#include "skin/skin.h"
#include "toolkit/painter.h"
#include "toolkit/toolkit_context.h"

namespace quobra {

class GalleryScene {
 public:
  void paint(toolkit::ToolkitContext& ctx, toolkit::Painter& painter);

 private:
  toolkit::TextureHandle icon_, gradient_;
  std::vector<skin::SkinRef> tiles_;
  int selected_ = 1;
};

// Failures as lines of text; none when every checked pixel is right.
std::vector<std::string> check_gallery_pixels(const toolkit::RgbaImage& frame, float pixels_per_point);

}  // namespace quobra
