#pragma once
// The context port: what a screen asks of the window besides painting: the
// scale, text layout, textures and frames; the frame's input (keys, typed
// text, the wheel, dropped and hovering files), focus, the clipboard,
// tooltips, foreground layers, scroll areas, one-line text edits and the
// window commands. The window implements it over SDL and GL; the recording
// context implements it for tests without a display.
//
// Only the window thread calls it. Job threads ask for frames through a
// RepaintHandle, which may be copied to any thread.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "toolkit/font_set.h"
#include "toolkit/frame_input.h"
#include "toolkit/interaction_areas.h"
#include "toolkit/keyboard.h"
#include "toolkit/painter.h"
#include "toolkit/scroll_area.h"
#include "toolkit/text_edit.h"
#include "toolkit/tooltip_timer.h"
#include "toolkit/window_commands.h"
#include "toolkit/text_layout.h"
#include "toolkit/texture.h"
#include "toolkit/visuals.h"

namespace quobra {
class SecretBytes;
}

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

  // ---- Input of this frame.
  virtual const FrameInput& input() const = 0;
  // This frame's key presses in order, less those a focused text edit keeps
  // (typing never triggers a shortcut) and those already consumed.
  virtual std::vector<KeyPress> key_presses() const = 0;
  virtual bool key_pressed(Key key) const = 0;
  // Takes the first remaining press of the key, so that screens drawn later
  // in the frame do not act on it; false when there is none.
  virtual bool consume_key(Key key) = 0;
  bool escape_pressed() const { return key_pressed(Key::Escape); }
  bool consume_escape() { return consume_key(Key::Escape); }

  // ---- Keyboard focus: one widget id or none. A focused area counts Enter
  // and Space as a click; a focused text edit takes the typing.
  virtual std::optional<std::string> focused_id() const = 0;
  virtual void request_focus(std::string_view id) = 0;
  virtual void clear_focus() = 0;

  // ---- The clipboard (text only; empty when it holds none).
  virtual std::string clipboard_text() = 0;
  virtual void set_clipboard_text(std::string_view text) = 0;

  // ---- Tooltips: shown above everything beside the pointer once it has
  // rested on the area with this id for the delay; call every frame.
  virtual void tooltip(std::string_view id, std::string_view text, double delay_seconds) = 0;
  void tooltip(std::string_view id, std::string_view text) { tooltip(id, text, kTooltipDelaySeconds); }

  // ---- Foreground layers. Between begin and end, shapes go to the returned
  // painter and areas to that layer. Layers stack in the order they were
  // first begun in the frame, above the main screen and under tooltips; a
  // layer's areas take the pointer before any area under them (a full-screen
  // area registered first in a layer blocks everything below it).
  virtual Painter& begin_foreground(std::string_view id) = 0;
  virtual void end_foreground() = 0;

  // ---- A vertical scroll area over content of the given height. Paints the
  // bar through the painter; the caller draws its content moved up by the
  // returned offset and clipped to the returned viewport.
  virtual ScrollView scroll_area(std::string_view id, const Rect& area, float content_height, Painter& painter) = 0;
  // Sets the offset the area shows next (clamped when it is shown).
  virtual void scroll_to(std::string_view id, float offset) = 0;

  // ---- One-line text edits, drawn in the current layer. The secret variant
  // keeps its text only in the caller's SecretBytes; every copy the edit made
  // is wiped when editing ends, when a frame passes without the edit, and
  // when the window closes.
  virtual TextEditResponse text_edit(std::string_view id, const Rect& rect, std::string& text,
                                     const TextEditOptions& options) = 0;
  virtual TextEditResponse secret_text_edit(std::string_view id, const Rect& rect, SecretBytes& text,
                                            const TextEditOptions& options) = 0;

  // ---- Window commands, carried out after the frame (a system move or
  // resize at once, while the button is down). Sizes and positions are in
  // points; the position is the outer top-left on the screen.
  virtual void set_inner_size(Vec2 size) = 0;
  virtual void set_min_inner_size(Vec2 size) = 0;
  virtual void set_resizable(bool resizable) = 0;
  virtual void set_outer_position(Vec2 position) = 0;
  virtual void minimise() = 0;
  virtual void close_window() = 0;
  virtual void set_maximised(bool maximised) = 0;
  virtual void toggle_maximised() = 0;
  virtual bool is_maximised() const = 0;
  // The window's outer rectangle on the screen; nothing when unknown.
  virtual std::optional<Rect> outer_rect() const = 0;
  // The work area of the monitor the window is on; nothing when unknown.
  virtual std::optional<Vec2> monitor_size() const = 0;
  // Points are the screen's own scale times the zoom factor (1 at start). A
  // new factor (0.25 to 8; others are ignored) applies from the next frame,
  // which it asks for.
  virtual float zoom_factor() const = 0;
  virtual void set_zoom_factor(float zoom) = 0;
  // The X11 id of the window (XWayland's under Wayland), 0 when it has none:
  // the parent that system dialogs such as file choosers are modal to.
  virtual std::uint64_t x11_window_id() const { return 0; }
  // True once the program has been asked to quit while a wait holds this
  // thread (a file chooser): the wait polls it so that it gives up in time.
  virtual bool quit_requested() { return false; }
  // The window manager moves or resizes the window with the drag in
  // progress: call when an area's drag starts.
  virtual void start_system_move() = 0;
  virtual void start_system_resize(ResizeDirection direction) = 0;

  // Runs once just before the window's GL context goes, so that caches holding
  // textures can empty themselves while the renderer can still free them.
  virtual void on_close(std::function<void()> hook) = 0;
};

}  // namespace quobra::toolkit
