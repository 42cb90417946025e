#pragma once
// The context port: what a screen asks of the window besides painting: the
// scale, text layout, textures and frames. The window implements it over SDL
// and GL; the recording context implements it for tests without a display.
//
// Only the window thread calls it. Job threads ask for frames through a
// RepaintHandle, which may be copied to any thread.

#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>

#include "toolkit/font_set.h"
#include "toolkit/interaction_areas.h"
#include "toolkit/text_layout.h"
#include "toolkit/texture.h"
#include "toolkit/visuals.h"

namespace quobra::toolkit {

// Asks the window for a frame from any thread; harmless after the window closed.
class RepaintHandle {
 public:
  RepaintHandle() = default;
  explicit RepaintHandle(std::shared_ptr<const std::function<void()>> wake) : wake_(std::move(wake)) {}
  void request_repaint() const {
    if (auto wake = wake_.lock()) (*wake)();
  }

 private:
  std::weak_ptr<const std::function<void()>> wake_;
};

enum class CursorShape : std::uint8_t { Default, PointingHand, NotAllowed, Grab, Grabbing };

class ToolkitContext {
 public:
  virtual ~ToolkitContext() = default;

  virtual float pixels_per_point() const = 0;
  // Seconds since the window opened, as of this frame's start.
  virtual double input_time() const = 0;
  // Counts the window's frames; caches use it to keep what this frame shows.
  virtual std::uint64_t frame_number() const = 0;

  // One line in the font; letter spacing in points after every character.
  virtual SharedTextLayout layout_line(std::string_view text, const FontId& font, float letter_spacing = 0) = 0;
  virtual SharedTextLayout layout_paragraph(std::string_view text, const FontId& font,
                                            const ParagraphStyle& style) = 0;
  virtual bool has_font_family(std::string_view family) const = 0;
  // The faces and families text is laid out in; a window installs its own.
  virtual FontSet& font_set() = 0;

  // Uploads premultiplied pixels: linear filtering, edges clamped, no mipmaps.
  // Null when the picture is empty, larger than max_texture_size on a side, or
  // the upload fails.
  virtual TextureHandle upload_rgba_texture(std::string_view name, const RgbaImage& image) = 0;
  virtual std::uint32_t max_texture_size() const = 0;

  // Another frame as soon as possible.
  virtual void request_repaint() = 0;
  // A frame within the delay; the shortest request of a frame wins.
  virtual void request_repaint_after(double seconds) = 0;
  virtual RepaintHandle repaint_handle() = 0;

  // The look of the toolkit's own widgets; a new value shows from the next
  // thing drawn on.
  virtual const Visuals& visuals() const = 0;
  virtual void set_visuals(const Visuals& visuals) = 0;

  // Registers an interaction area for this frame and says how the pointer
  // treats it (hover against the previous frame's areas, the last one wins).
  virtual Response interact(std::string_view id, const Rect& rect, Sense sense) = 0;
  virtual void set_cursor(CursorShape shape) = 0;

  // Runs once just before the window's GL context goes, so that caches holding
  // textures can empty themselves while the renderer can still free them.
  virtual void on_close(std::function<void()> hook) = 0;
};

}  // namespace quobra::toolkit
