#pragma once
// The context port of the real window: layouts, textures and repaints over
// the renderer and the frame schedule; the frame's input, focus, layers,
// scroll areas and text edits (text_edits.h), tooltips over the widget library; window
// commands over SDL and X11. The frame loop (run_window) owns it and drives
// it frame by frame: begin_frame, begin_input, the application's update,
// end_input, rendering, frame_rendered, then the queued commands.
//
// Window thread only; the renderer, schedule, SDL window and X11 link must
// outlive it. Internal to the window library.

#include <SDL.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "toolkit/font_set.h"
#include "toolkit/frame_keys.h"
#include "toolkit/frame_schedule.h"
#include "toolkit/gl_renderer.h"
#include "toolkit/glyph_atlas.h"
#include "toolkit/text_edits.h"
#include "toolkit/text_layout_cache.h"
#include "toolkit/toolkit_context.h"
#include "toolkit/tooltip_timer.h"
#include "toolkit/window_painter.h"
#include "toolkit/x11_window_link.h"
#include "util/secret_string.h"

namespace quobra::toolkit {

using Clock = std::chrono::steady_clock;

// Our visuals on the widget library's style.
void apply_library_visuals(const Visuals& v);

// Wakes the event loop from any thread; after the window closed it does nothing.
struct Waker {
  std::mutex lock;
  bool alive = true;
  Uint32 event_type = 0;
  void wake() {
    std::lock_guard hold(lock);
    if (!alive) return;
    SDL_Event e{};
    e.type = event_type;
    SDL_PushEvent(&e);
  }
  void shut() {
    std::lock_guard hold(lock);
    alive = false;
  }
};

// The layers of a frame: each is a full-window, see-through window of the
// widget library with its own draw list; the library draws its tooltips
// above all.
constexpr ImGuiWindowFlags kLayerFlags =
    ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoBackground | ImGuiWindowFlags_NoSavedSettings |
    ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoNav | ImGuiWindowFlags_NoFocusOnAppearing |
    ImGuiWindowFlags_NoBringToFrontOnFocus | ImGuiWindowFlags_NoScrollWithMouse;

// Everything the painters of one frame need besides their draw list.
struct PainterParts {
  float ppp = 1;
  const FontSet* fonts = nullptr;
  GlyphAtlas* atlas = nullptr;
  GlRenderer* renderer = nullptr;
  Rect screen;
};

class WindowContext final : public ToolkitContext {
 public:
  WindowContext(GlRenderer& renderer, FrameSchedule& schedule, std::shared_ptr<Waker> waker, Clock::time_point start,
                SDL_Window* window, X11WindowLink* x11)
      : renderer_(renderer), schedule_(schedule), waker_(std::move(waker)), start_(start),
        wake_(std::make_shared<const std::function<void()>>([w = waker_] { w->wake(); })), window_(window),
        x11_(x11) {}

  float pixels_per_point() const override { return ppp_; }
  double input_time() const override { return input_time_; }
  std::uint64_t frame_number() const override { return frame_; }
  SharedTextLayout layout_line(std::string_view text, const FontId& font, float letter_spacing) override {
    if (fonts_.generation() != layout_fonts_) drop_layouts();
    return layouts_.get(text, font, ppp_, letter_spacing, nullptr,
                        [&] { return fonts_.layout_line(text, font, ppp_, letter_spacing); });
  }
  SharedTextLayout layout_paragraph(std::string_view text, const FontId& font, const ParagraphStyle& style) override {
    if (fonts_.generation() != layout_fonts_) drop_layouts();
    return layouts_.get(text, font, ppp_, 0, &style, [&] { return fonts_.layout_paragraph(text, font, ppp_, style); });
  }
  bool has_font_family(std::string_view family) const override { return fonts_.has_family(family); }
  FontSet& font_set() override { return fonts_; }
  TextureHandle upload_rgba_texture(std::string_view name, const RgbaImage& image) override {
    return renderer_.upload(name, image);
  }
  std::uint32_t max_texture_size() const override { return renderer_.max_texture_size(); }
  void request_repaint() override { schedule_.request_now(now()); }
  void request_repaint_after(double seconds) override { schedule_.request_after(now(), seconds); }
  RepaintHandle repaint_handle() override { return RepaintHandle(wake_); }
  void on_close(std::function<void()> hook) override { close_hooks_.push_back(std::move(hook)); }
  Response interact(std::string_view id, const Rect& rect, Sense sense) override {
    // Clipped to the visible window, as nothing outside it can be pointed at.
    return areas_.interact(id, intersect(rect, screen_), sense);
  }
  void set_cursor(CursorShape shape) override { cursor_ = shape; }
  CursorShape cursor() const { return cursor_; }
  const Visuals& visuals() const override { return visuals_; }
  void set_visuals(const Visuals& visuals) override {
    visuals_ = visuals;
    apply_library_visuals(visuals_);
  }

  // ---- Input.
  const FrameInput& input() const override { return input_; }
  std::vector<KeyPress> key_presses() const override { return keys_.presses(); }
  bool key_pressed(Key key) const override { return keys_.pressed(key); }
  bool consume_key(Key key) override { return keys_.consume(key); }

  std::optional<std::string> focused_id() const override { return focus_.id; }
  void request_focus(std::string_view id) override { focus_ = {std::string(id), true}; }
  void clear_focus() override { focus_ = {}; }

  std::string clipboard_text() override {
    std::string out;
    if (char* text = SDL_GetClipboardText()) {
      out = text;
      SDL_free(text);
    }
    return out;
  }
  void set_clipboard_text(std::string_view text) override { SDL_SetClipboardText(std::string(text).c_str()); }

  using ToolkitContext::tooltip;
  void tooltip(std::string_view id, std::string_view text, double delay_seconds) override {
    auto left = tooltips_.remaining(id, input_time_, delay_seconds);
    if (!left) return;
    if (*left > 0) {
      request_repaint_after(*left);
      return;
    }
    // The library sizes a new tooltip in a hidden first frame.
    if (tooltip_last_frame_ != id) request_repaint();
    tooltip_this_frame_ = std::string(id);
    // The text is laid out over the window's own faces, as every label is:
    // the library's font holds Latin only and its characters end at the
    // Basic Multilingual Plane, so a Chinese tooltip would read "???".
    const SharedTextLayout layout = layout_line(text, {"ui-light", 13}, 0);
    ImGui::BeginTooltip();
    const ImVec2 at = ImGui::GetCursorScreenPos();
    ImGui::Dummy(layout ? ImVec2(layout->size.x, layout->size.y) : ImVec2(0, 0));
    if (layout) {
      const ImVec4 c = ImGui::GetStyle().Colors[ImGuiCol_Text];
      auto byte = [](float v) { return static_cast<std::uint8_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255)); };
      make_painter(*ImGui::GetWindowDrawList())->text(*layout, {at.x, at.y}, {byte(c.x), byte(c.y), byte(c.z), byte(c.w)});
    }
    ImGui::EndTooltip();
  }

  // ---- Layers.
  Painter& begin_foreground(std::string_view id) override {
    auto it = std::find_if(layers_.begin(), layers_.end(), [&](const Layer& l) { return l.id == id; });
    const bool first = it == layers_.end();
    if (first) {
      layers_.push_back({std::string(id), static_cast<int>(layers_.size()) + 1, nullptr});
      it = std::prev(layers_.end());
    }
    begin_library_window(layer_window_name(it->id));
    if (first) {
      ImGui::BringWindowToDisplayFront(ImGui::GetCurrentWindow());
      it->painter = make_painter(*ImGui::GetWindowDrawList());
    }
    layer_stack_.push_back(static_cast<std::size_t>(it - layers_.begin()));
    areas_.set_layer(it->rank);
    return *it->painter;
  }
  void end_foreground() override {
    if (layer_stack_.empty()) return;
    layer_stack_.pop_back();
    ImGui::End();
    areas_.set_layer(layer_stack_.empty() ? 0 : layers_[layer_stack_.back()].rank);
  }

  ScrollView scroll_area(std::string_view id, const Rect& area, float content_height, Painter& painter) override {
    return scrolls_.show(id, area, content_height, painter, areas_, visuals_);
  }
  void scroll_to(std::string_view id, float offset) override { scrolls_.scroll_to(id, offset); }

  // ---- Text edits.
  TextEditResponse text_edit(std::string_view id, const Rect& rect, std::string& text,
                             const TextEditOptions& options) override {
    PlainEditableText editable(text);
    return edits_.show(*this, current_painter(), focus_, id, rect, editable, options);
  }
  TextEditResponse secret_text_edit(std::string_view id, const Rect& rect, SecretBytes& text,
                                    const TextEditOptions& options) override {
    SecretEditableText editable(text);
    return edits_.show(*this, current_painter(), focus_, id, rect, editable, options);
  }

  // ---- Window commands: moves and resizes at once (the button is down
  // now), the rest after the frame.
  void set_inner_size(Vec2 size) override { queue(WindowCommandKind::SetInnerSize, size); }
  void set_min_inner_size(Vec2 size) override { queue(WindowCommandKind::SetMinInnerSize, size); }
  void set_resizable(bool resizable) override { queue(WindowCommandKind::SetResizable, {}, resizable); }
  void set_outer_position(Vec2 position) override { queue(WindowCommandKind::SetOuterPosition, position); }
  void minimise() override { queue(WindowCommandKind::Minimise); }
  void close_window() override { queue(WindowCommandKind::Close); }
  void set_maximised(bool maximised) override { queue(WindowCommandKind::SetMaximised, {}, maximised); }
  void toggle_maximised() override { queue(WindowCommandKind::ToggleMaximised); }
  std::uint64_t x11_window_id() const override { return x11_ ? x11_->window_id() : 0; }
  bool quit_requested() override {
    // SDL turns SIGINT and SIGTERM into a quit event only when events are
    // pumped; the event is only looked at, so the frame loop still ends on it.
    SDL_PumpEvents();
    SDL_Event event;
    return SDL_PeepEvents(&event, 1, SDL_PEEKEVENT, SDL_QUIT, SDL_QUIT) > 0;
  }
  bool is_maximised() const override {
    if (x11_)
      if (auto state = x11_->maximised_state()) return *state;
    return (SDL_GetWindowFlags(window_) & SDL_WINDOW_MAXIMIZED) != 0;
  }
  std::optional<Rect> outer_rect() const override {
    int w = 0, h = 0;
    SDL_GetWindowSize(window_, &w, &h);
    if (w <= 0 || h <= 0) return std::nullopt;
    // SDL's own idea of the position goes wrong once the window manager has
    // reparented the window: X11 is asked where the window is.
    X11WindowLink::Placement p;
    if (auto placed = x11_ ? x11_->placement() : std::nullopt) {
      p = *placed;
    } else {
      SDL_GetWindowPosition(window_, &p.x, &p.y);
      if (SDL_GetWindowBordersSize(window_, &p.top, &p.left, &p.bottom, &p.right) != 0) p.top = p.left = p.bottom = p.right = 0;
    }
    const float k = 1 / units_per_point_;
    return Rect{{(p.x - p.left) * k, (p.y - p.top) * k}, {(p.x + w + p.right) * k, (p.y + h + p.bottom) * k}};
  }
  std::optional<Vec2> monitor_size() const override {
    SDL_Rect bounds{};
    const int display = SDL_GetWindowDisplayIndex(window_);
    if (display < 0 || SDL_GetDisplayUsableBounds(display, &bounds) != 0 || bounds.w <= 0 || bounds.h <= 0)
      return std::nullopt;
    return Vec2{bounds.w / units_per_point_, bounds.h / units_per_point_};
  }
  float zoom_factor() const override { return zoom_; }
  void set_zoom_factor(float zoom) override {
    if (!std::isfinite(zoom) || zoom < 0.25f || zoom > 8) return;
    next_zoom_ = zoom;
    request_repaint();
  }
  void start_system_move() override {
    if (!x11_) return;
    // A press becomes a move only past the drag threshold; measured from
    // the press, the window keeps the grabbed spot under the pointer.
    int dx = 0, dy = 0;
    if (const PointerInput& p = input_.pointer; p.position && p.press_origin) {
      dx = static_cast<int>(std::lround((p.position->x - p.press_origin->x) * units_per_point_));
      dy = static_cast<int>(std::lround((p.position->y - p.press_origin->y) * units_per_point_));
    }
    x11_->start_move(dx, dy);
    system_drag_started_ = true;
  }
  void start_system_resize(ResizeDirection direction) override {
    if (!x11_) return;
    x11_->start_resize(direction);
    system_drag_started_ = true;
  }

  // ---- The frame loop's side.
  double now() const { return std::chrono::duration<double>(Clock::now() - start_).count(); }
  // The zoom asked for takes effect here; returns the zoom in force.
  float take_zoom() {
    if (next_zoom_) zoom_ = *std::exchange(next_zoom_, std::nullopt);
    return zoom_;
  }
  void begin_frame(float ppp, float units_per_point) {
    ppp_ = ppp;
    units_per_point_ = units_per_point > 0 ? units_per_point : 1;
    const double t = now();
    time_step_ = frame_ > 0 ? t - input_time_ : 0;
    input_time_ = t;
    ++frame_;
    layouts_.frame_started();
  }
  // The frame's input is complete: hover, routing and layers start.
  void begin_input(FrameInput input, const Rect& screen, const PainterParts& parts) {
    input.time_step = time_step_;
    wipe_typed_text();
    input_ = std::move(input);
    screen_ = screen;
    parts_ = parts;
    cursor_ = CursorShape::Default;
    areas_.frame_started(input_.pointer);
    scrolls_.frame_started(input_.pointer);
    edits_.frame_started();
    const bool edit_focused = focus_.id && edits_.drawn_last_frame(*focus_.id);
    keys_.frame_started(input_.keys, edit_focused, edit_focused && edits_.is_multiline(*focus_.id));
    if (focus_.id && !edit_focused && (keys_.pressed(Key::Enter) || keys_.pressed(Key::Space)))
      areas_.set_keyboard_activation(focus_.id);
    tooltips_.frame_started(areas_.hovered_id(), input_.pointer.primary_down, input_time_);
    tooltip_last_frame_ = std::exchange(tooltip_this_frame_, std::string());
    layers_.clear();
    layer_stack_.clear();
    begin_library_window("##quobra-main-screen");
    ImGui::BringWindowToDisplayBack(ImGui::GetCurrentWindow());
    main_painter_ = make_painter(*ImGui::GetWindowDrawList());
  }
  Painter& main_painter() { return *main_painter_; }
  // Closes the layers the frame left open and the main layer; keeps the
  // textures the frame drew alive until it is rendered.
  std::vector<TextureHandle> end_input() {
    while (!layer_stack_.empty()) end_foreground();
    ImGui::End();
    std::vector<TextureHandle> textures = main_painter_->take_frame_textures();
    for (auto& layer : layers_)
      for (auto& t : layer.painter->take_frame_textures()) textures.push_back(std::move(t));
    return textures;
  }
  // After the frame: the layers' painters go, typed characters are wiped.
  void frame_rendered() {
    main_painter_.reset();
    layers_.clear();
    wipe_typed_text();
    keys_.clear();
  }
  bool take_system_drag_started() { return std::exchange(system_drag_started_, false); }
  std::vector<WindowCommand> take_commands() { return std::move(commands_); }
  void run_close_hooks() {
    auto hooks = std::move(close_hooks_);
    for (auto& hook : hooks) hook();
  }
  GlyphAtlas& atlas() { return atlas_; }
  const InteractionAreas& areas() const { return areas_; }

 private:
  struct Layer {
    std::string id;
    int rank = 0;
    std::unique_ptr<WindowPainter> painter;
  };

  // The library reads "###" in a window name as the start of its identity:
  // an id's own '#' are escaped so that two layers never share a window.
  static std::string layer_window_name(std::string_view id) {
    std::string name = "##quobra-layer-";
    for (char c : id) {
      if (c == '#' || c == '%')
        name += c == '#' ? "%23" : "%25";
      else
        name += c;
    }
    return name;
  }
  std::unique_ptr<WindowPainter> make_painter(ImDrawList& list) {
    return std::make_unique<WindowPainter>(list, parts_.ppp, *parts_.fonts, *parts_.atlas, *parts_.renderer,
                                           parts_.screen);
  }
  // The painter of the layer being drawn.
  Painter& current_painter() {
    if (layer_stack_.empty()) return *main_painter_;
    return *layers_[layer_stack_.back()].painter;
  }
  void begin_library_window(const std::string& name) {
    ImGui::SetNextWindowPos(ImVec2(screen_.min.x, screen_.min.y));
    ImGui::SetNextWindowSize(ImVec2(screen_.width(), screen_.height()));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0);
    // Layers let the pointer through, so that only our own areas decide who
    // takes a click.
    ImGui::Begin(name.c_str(), nullptr, kLayerFlags | ImGuiWindowFlags_NoMouseInputs);
    ImGui::PopStyleVar(2);
  }
  void queue(WindowCommandKind kind, Vec2 value = {}, bool flag = false) {
    WindowCommand& c = commands_.emplace_back();
    c.kind = kind;
    c.value = value;
    c.flag = flag;
  }
  void wipe_typed_text() {
    // Typed text, and the keys that typed it, may be a password on its way
    // into a masked edit.
    wipe_memory(input_.typed_text.data(), input_.typed_text.capacity());
    input_.typed_text.clear();
    wipe_memory(input_.keys.data(), input_.keys.capacity() * sizeof(KeyPress));
    input_.keys.clear();
  }

  GlRenderer& renderer_;
  FrameSchedule& schedule_;
  std::shared_ptr<Waker> waker_;
  Clock::time_point start_;
  std::shared_ptr<const std::function<void()>> wake_;
  SDL_Window* window_;
  X11WindowLink* x11_;
  FontSet fonts_;
  GlyphAtlas atlas_;
  TextLayoutCache layouts_;
  std::uint64_t layout_fonts_ = 0;
  void drop_layouts() {
    layouts_ = {};
    layout_fonts_ = fonts_.generation();
  }
  Visuals visuals_ = stock_dark_visuals();
  InteractionAreas areas_;
  FrameInput input_;
  FrameKeys keys_;
  TextEditFocus focus_;
  TextEdits edits_;
  TooltipTimer tooltips_;
  std::string tooltip_this_frame_, tooltip_last_frame_;
  ScrollAreas scrolls_;
  PainterParts parts_;
  std::unique_ptr<WindowPainter> main_painter_;
  std::vector<Layer> layers_;
  std::vector<std::size_t> layer_stack_;
  std::vector<WindowCommand> commands_;
  bool system_drag_started_ = false;
  Rect screen_;
  CursorShape cursor_ = CursorShape::Default;
  float ppp_ = 1;
  float units_per_point_ = 1;
  float zoom_ = 1;
  std::optional<float> next_zoom_;
  double input_time_ = 0;
  double time_step_ = 0;
  std::uint64_t frame_ = 0;
  std::vector<std::function<void()>> close_hooks_;
};

}  // namespace quobra::toolkit
