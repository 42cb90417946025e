/*
 * Decorates a window's context for painting widgets in a chosen look. Calls pass straight through
 * to the wrapped context, and interact alone alters an answer, judging by the id. Nothing is
 * cached: queries return the window's state at the moment of the call, and requests such as
 * closing, resizing or setting the clipboard act on the real window.
 */
#pragma once
// The gallery's context: the window's own, except that areas whose id ends
// in "-hover" report the pointer over them, so hovered looks can be shown
// side by side with the others without moving the pointer.

#include <string>
#include <string_view>

#include "toolkit/toolkit_context.h"

namespace quobra {

// A virtual with a default body added to ToolkitContext needs a forward here too; without one the
// call would run that default on the wrapper and miss the window.
class ShownHoverContext final : public toolkit::ToolkitContext {
 public:
  // Keeps a reference and takes no ownership, so `inner` must outlive the wrapper.
  explicit ShownHoverContext(toolkit::ToolkitContext& inner) : c_(inner) {}

  float pixels_per_point() const override { return c_.pixels_per_point(); }
  double input_time() const override { return c_.input_time(); }
  std::uint64_t frame_number() const override { return c_.frame_number(); }
  toolkit::SharedTextLayout layout_line(std::string_view t, const toolkit::FontId& f, float s) override {
    return c_.layout_line(t, f, s);
  }
  toolkit::SharedTextLayout layout_paragraph(std::string_view t, const toolkit::FontId& f,
                                             const toolkit::ParagraphStyle& s) override {
    return c_.layout_paragraph(t, f, s);
  }
  bool has_font_family(std::string_view f) const override { return c_.has_font_family(f); }
  toolkit::FontSet& font_set() override { return c_.font_set(); }
  toolkit::TextureHandle upload_rgba_texture(std::string_view n, const toolkit::RgbaImage& i) override {
    return c_.upload_rgba_texture(n, i);
  }
  std::uint32_t max_texture_size() const override { return c_.max_texture_size(); }
  void request_repaint() override { c_.request_repaint(); }
  void request_repaint_after(double s) override { c_.request_repaint_after(s); }
  toolkit::RepaintHandle repaint_handle() override { return c_.repaint_handle(); }
  const toolkit::Visuals& visuals() const override { return c_.visuals(); }
  void set_visuals(const toolkit::Visuals& v) override { c_.set_visuals(v); }
  // The wrapped context is asked first, with the same id, so the rest of the response stays real.
  // `hovered` is then raised for a matching id and never lowered: "g-selected-hover" reports the
  // pointer over it wherever the pointer is, while "g-selected" keeps the window's own answer.
  toolkit::Response interact(std::string_view id, const toolkit::Rect& rect, toolkit::Sense sense) override {
    toolkit::Response r = c_.interact(id, rect, sense);
    if (id.ends_with("-hover")) r.hovered = true;
    return r;
  }
  void set_cursor(toolkit::CursorShape s) override { c_.set_cursor(s); }
  // Hands back the real input: code that works out hovering from the pointer's position, and not
  // from interact, is not affected by the id's ending.
  const toolkit::FrameInput& input() const override { return c_.input(); }
  std::vector<toolkit::KeyPress> key_presses() const override { return c_.key_presses(); }
  bool key_pressed(toolkit::Key k) const override { return c_.key_pressed(k); }
  bool consume_key(toolkit::Key k) override { return c_.consume_key(k); }
  std::optional<std::string> focused_id() const override { return c_.focused_id(); }
  void request_focus(std::string_view id) override { c_.request_focus(id); }
  void clear_focus() override { c_.clear_focus(); }
  std::string clipboard_text() override { return c_.clipboard_text(); }
  void set_clipboard_text(std::string_view t) override { c_.set_clipboard_text(t); }
  using ToolkitContext::tooltip;
  // The using line above keeps the base's other `tooltip` overloads callable on this class;
  // overriding one would otherwise hide the rest by name.
  void tooltip(std::string_view id, std::string_view t, double d) override { c_.tooltip(id, t, d); }
  toolkit::Painter& begin_foreground(std::string_view id) override { return c_.begin_foreground(id); }
  void end_foreground() override { c_.end_foreground(); }
  toolkit::ScrollView scroll_area(std::string_view id, const toolkit::Rect& a, float h, toolkit::Painter& p) override {
    return c_.scroll_area(id, a, h, p);
  }
  void scroll_to(std::string_view id, float o) override { c_.scroll_to(id, o); }
  // `t` is passed on by reference, so edits land in the caller's string. The response comes back
  // untouched, even for an id ending in "-hover".
  toolkit::TextEditResponse text_edit(std::string_view id, const toolkit::Rect& r, std::string& t,
                                      const toolkit::TextEditOptions& o) override {
    return c_.text_edit(id, r, t, o);
  }
  toolkit::TextEditResponse secret_text_edit(std::string_view id, const toolkit::Rect& r, SecretBytes& t,
                                             const toolkit::TextEditOptions& o) override {
    return c_.secret_text_edit(id, r, t, o);
  }
  void set_inner_size(toolkit::Vec2 s) override { c_.set_inner_size(s); }
  void set_min_inner_size(toolkit::Vec2 s) override { c_.set_min_inner_size(s); }
  void set_resizable(bool r) override { c_.set_resizable(r); }
  void set_outer_position(toolkit::Vec2 p) override { c_.set_outer_position(p); }
  void minimise() override { c_.minimise(); }
  void close_window() override { c_.close_window(); }
  void set_maximised(bool m) override { c_.set_maximised(m); }
  void toggle_maximised() override { c_.toggle_maximised(); }
  bool is_maximised() const override { return c_.is_maximised(); }
  std::optional<toolkit::Rect> outer_rect() const override { return c_.outer_rect(); }
  std::optional<toolkit::Vec2> monitor_size() const override { return c_.monitor_size(); }
  float zoom_factor() const override { return c_.zoom_factor(); }
  void set_zoom_factor(float z) override { c_.set_zoom_factor(z); }
  void start_system_move() override { c_.start_system_move(); }
  void start_system_resize(toolkit::ResizeDirection d) override { c_.start_system_resize(d); }
  // The hook is moved on to the wrapped context, which can outlive this wrapper, so it must not
  // capture the wrapper.
  void on_close(std::function<void()> hook) override { c_.on_close(std::move(hook)); }

 private:
  toolkit::ToolkitContext& c_;
};

}  // namespace quobra
