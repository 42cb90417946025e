#pragma once
// Shows the frames the renderer drew into the window's back buffer. A
// frame that changed a small part of the window should cost that part, and
// how much of the back buffer must be written again, and how it reaches the
// screen, depends on the driver:
//  - with GLX_EXT_buffer_age, a back buffer that holds the last frame shown
//    takes only what changed, and the buffers are swapped;
//  - with GLX_MESA_copy_sub_buffer (Mesa's software drivers, which know no
//    buffer age), the back buffer is never swapped, so it always holds the
//    last frame drawn, and only the changed rectangle is copied to the
//    window: a software driver then moves that rectangle and not the whole
//    window every frame;
//  - otherwise the whole picture goes into the back buffer and is swapped.
//
// Made and used on the window thread once the window's GL context is
// current; the window must outlive it.

#include <SDL.h>

#include "toolkit/back_buffer.h"

namespace quobra::toolkit {

class FramePresenter {
 public:
  enum class Method { BufferAge, CopySubBuffer, Swap };

  explicit FramePresenter(SDL_Window* window);
  FramePresenter(const FramePresenter&) = delete;
  FramePresenter& operator=(const FramePresenter&) = delete;

  Method method() const { return method_; }
  // What the back buffer holds now, for the renderer.
  BackBuffer back_buffer() const;
  // Brings the frame to the window: `changed` is what differs from the last
  // frame shown (the whole window after a loss of contents or a resize) in
  // a framebuffer of the given size. True when the next frame must be drawn
  // whole: the driver learnt of a new window size only now, so this frame
  // may have gone into a back buffer of the old size.
  bool present(PixelArea changed, int width, int height);

 private:
  using QueryDrawable = void (*)(void*, unsigned long, int, unsigned*);
  using CopySubBuffer = void (*)(void*, unsigned long, int, int, int, int);
  SDL_Window* window_;
  Method method_ = Method::Swap;
  void* display_ = nullptr;
  unsigned long drawable_ = 0;
  QueryDrawable query_drawable_ = nullptr;
  CopySubBuffer copy_sub_buffer_ = nullptr;
  // The framebuffer size the driver last learnt of (at a swap).
  int swapped_width_ = 0, swapped_height_ = 0;
};

}  // namespace quobra::toolkit
