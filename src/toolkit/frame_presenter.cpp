/*
 * Chooses one way of showing frames at construction, by probing the current GLX context, and keeps
 * it. Before drawing, back_buffer tells how much must be rewritten; after drawing, present swaps
 * or copies the changed rectangle. Both follow the same method, so the answer of one fits what the
 * other does to the buffer.
 */
#include "toolkit/frame_presenter.h"

#include <algorithm>
#include <string_view>

namespace quobra::toolkit {
namespace {

constexpr int kBackBufferAge = 0x20F4;  // GLX_BACK_BUFFER_AGE_EXT

bool has_extension(std::string_view list, std::string_view name) {
  // Only whole words of the space-separated list count; a hit inside a longer name moves the
  // search on by one character.
  for (std::size_t at = list.find(name); at != std::string_view::npos; at = list.find(name, at + 1)) {
    const std::size_t end = at + name.size();
    if ((at == 0 || list[at - 1] == ' ') && (end == list.size() || list[end] == ' ')) return true;
  }
  return false;
}

}  // namespace

FramePresenter::FramePresenter(SDL_Window* window) : window_(window) {
  const char* driver = SDL_GetCurrentVideoDriver();
  // Each early return leaves plain swapping in force, which needs none of the GLX calls.
  if (!driver || std::string_view(driver) != "x11") return;
  using GetDisplay = void* (*)();
  using GetDrawable = unsigned long (*)();
  using QueryExtensions = const char* (*)(void*, int);
  auto get_display = reinterpret_cast<GetDisplay>(SDL_GL_GetProcAddress("glXGetCurrentDisplay"));
  auto get_drawable = reinterpret_cast<GetDrawable>(SDL_GL_GetProcAddress("glXGetCurrentDrawable"));
  auto extensions = reinterpret_cast<QueryExtensions>(SDL_GL_GetProcAddress("glXQueryExtensionsString"));
  if (!get_display || !get_drawable || !extensions) return;
  display_ = get_display();
  drawable_ = get_drawable();
  const char* list = display_ && drawable_ ? extensions(display_, 0) : nullptr;
  if (!list) return;
  query_drawable_ = reinterpret_cast<QueryDrawable>(SDL_GL_GetProcAddress("glXQueryDrawable"));
  copy_sub_buffer_ = reinterpret_cast<CopySubBuffer>(SDL_GL_GetProcAddress("glXCopySubBufferMESA"));
  // A method is chosen only when its function pointer was found, so the later calls need no null
  // check.
  if (query_drawable_ && has_extension(list, "GLX_EXT_buffer_age"))
    method_ = Method::BufferAge;
  else if (copy_sub_buffer_ && has_extension(list, "GLX_MESA_copy_sub_buffer"))
    method_ = Method::CopySubBuffer;
}

BackBuffer FramePresenter::back_buffer() const {
  switch (method_) {
    case Method::BufferAge: {
      unsigned age = 0;
      query_drawable_(display_, drawable_, kBackBufferAge, &age);
      // Age 1 is the last frame shown; 0 means undefined contents, and 2 or more lacks the changes
      // of the frames in between.
      return age == 1 ? BackBuffer::ChangedPartSuffices : BackBuffer::Stale;
    }
    case Method::CopySubBuffer: return BackBuffer::ChangedPartSuffices;
    case Method::Swap: return BackBuffer::Stale;
  }
  return BackBuffer::Stale;
}

bool FramePresenter::present(PixelArea changed, int width, int height) {
  if (method_ != Method::CopySubBuffer) {
    SDL_GL_SwapWindow(window_);
    return false;
  }
  // A software driver takes a new window size at a swap only: copying a part
  // before would address a buffer of the old size.
  if (width != swapped_width_ || height != swapped_height_) {
    SDL_GL_SwapWindow(window_);
    swapped_width_ = width;
    swapped_height_ = height;
    return true;
  }
  // Clipped to the framebuffer. A change in rows 100 to 150 of 600 is copied from GLX row 600 -
  // 150 = 450.
  const int x0 = std::max(changed.x, 0), y0 = std::max(changed.y, 0);
  const int x1 = std::min(changed.x + changed.width, width), y1 = std::min(changed.y + changed.height, height);
  if (x1 <= x0 || y1 <= y0) return false;
  // GLX counts rows from the bottom.
  copy_sub_buffer_(display_, drawable_, x0, height - y1, x1 - x0, y1 - y0);
  return false;
}

}  // namespace quobra::toolkit
