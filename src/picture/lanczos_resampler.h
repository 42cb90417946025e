#pragma once
// Lanczos3 resampling, separable, of only the window that is kept: the
// picture is scaled to a virtual size and the window is cut from it, but only
// the source rows under the window's filter taps are ever processed, and the
// intermediate holds no more than one filter's height of window-wide rows.
// A 1 × 100,000 picture scaled to 1024 × 102,400,000 costs no more than the
// 1024 × 1024 window it gives.

#include <cstdint>

#include "picture/picture_decoders.h"

namespace quobra {

struct ResampleWindow {
  std::uint64_t scaled_width = 0;  // the virtual size the picture is scaled to
  std::uint64_t scaled_height = 0;
  std::uint64_t left = 0;  // the window, inside the scaled size
  std::uint64_t top = 0;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

// An axis whose scaled length equals the source's takes the pixels unchanged.
// A set stop (it must outlive the call) gives up within an output row and
// gives an empty picture.
RgbPicture resample_lanczos3_window(const RgbPicture& source, const ResampleWindow& window,
                                    const std::atomic<bool>* stop = nullptr);
// The same over four channels; give it premultiplied pixels, so that colour
// under transparent pixels does not bleed into the edges.
RgbaPicture resample_lanczos3_window(const RgbaPicture& source, const ResampleWindow& window,
                                     const std::atomic<bool>* stop = nullptr);

}  // namespace quobra
