#include "toolkit/window.h"

#include <SDL.h>
#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <imgui.h>
#include <backends/imgui_impl_sdl.h>

#include <chrono>
#include <cmath>
#include <mutex>
#include <vector>

#include "toolkit/font_set.h"
#include "toolkit/frame_keys.h"
#include "toolkit/frame_schedule.h"
#include "toolkit/gl_renderer.h"
#include "toolkit/glyph_atlas.h"
#include "toolkit/text_layout_cache.h"
#include "toolkit/window_painter.h"

namespace quobra::toolkit {
namespace {

using Clock = std::chrono::steady_clock;

void apply_visuals(const Visuals& v);

std::string sdl_error() {
  const char* e = SDL_GetError();
  return e && *e ? e : "unknown error";
}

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

class WindowContext final : public ToolkitContext {
 public:
  WindowContext(GlRenderer& renderer, FrameSchedule& schedule, std::shared_ptr<Waker> waker, Clock::time_point start)
      : renderer_(renderer), schedule_(schedule), waker_(std::move(waker)), start_(start),
        wake_(std::make_shared<const std::function<void()>>([w = waker_] { w->wake(); })) {}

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
  void begin_input(const PointerInput& input, const Rect& screen) {
    areas_.frame_started(input);
    screen_ = screen;
    cursor_ = CursorShape::Default;
  }

  const FrameInput& input() const override { return input_; }
  std::vector<KeyPress> key_presses() const override { return keys_.presses(); }
  bool key_pressed(Key key) const override { return keys_.pressed(key); }
  bool consume_key(Key key) override { return keys_.consume(key); }
  std::optional<std::string> focused_id() const override { return focus_; }
  void request_focus(std::string_view id) override { focus_ = std::string(id); }
  void clear_focus() override { focus_.reset(); }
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
  void tooltip(std::string_view, std::string_view, double) override {}
  Painter& begin_foreground(std::string_view) override { return *foreground_; }
  void end_foreground() override {}
  ScrollView scroll_area(std::string_view id, const Rect& area, float content_height, Painter& painter) override {
    return scrolls_.show(id, area, content_height, painter, areas_, visuals_);
  }
  void scroll_to(std::string_view id, float offset) override { scrolls_.scroll_to(id, offset); }
  TextEditResponse text_edit(std::string_view id, const Rect& rect, std::string&, const TextEditOptions&) override {
    TextEditResponse out;
    out.response = areas_.interact(id, rect, Sense::Click);
    return out;
  }
  TextEditResponse secret_text_edit(std::string_view id, const Rect& rect, SecretBytes&,
                                    const TextEditOptions&) override {
    TextEditResponse out;
    out.response = areas_.interact(id, rect, Sense::Click);
    return out;
  }
  void set_inner_size(Vec2) override {}
  void set_resizable(bool) override {}
  void set_outer_position(Vec2) override {}
  void minimise() override {}
  void close_window() override {}
  void set_min_inner_size(Vec2) override {}
  void set_maximised(bool) override {}
  void toggle_maximised() override {}
  bool is_maximised() const override { return false; }
  std::optional<Rect> outer_rect() const override { return std::nullopt; }
  std::optional<Vec2> monitor_size() const override { return std::nullopt; }
  float zoom_factor() const override { return 1; }
  void set_zoom_factor(float) override {}
  void start_system_move() override {}
  void start_system_resize(ResizeDirection) override {}
  void set_foreground_painter(Painter* painter) { foreground_ = painter; }
  CursorShape cursor() const { return cursor_; }
  const Visuals& visuals() const override { return visuals_; }
  void set_visuals(const Visuals& visuals) override {
    visuals_ = visuals;
    apply_visuals(visuals_);
  }

  double now() const { return std::chrono::duration<double>(Clock::now() - start_).count(); }
  void begin_frame(float ppp) {
    ppp_ = ppp;
    input_time_ = now();
    ++frame_;
    layouts_.frame_started();
  }
  void run_close_hooks() {
    auto hooks = std::move(close_hooks_);
    for (auto& hook : hooks) hook();
  }
  GlyphAtlas& atlas() { return atlas_; }

 private:
  GlRenderer& renderer_;
  FrameSchedule& schedule_;
  std::shared_ptr<Waker> waker_;
  Clock::time_point start_;
  std::shared_ptr<const std::function<void()>> wake_;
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
  std::optional<std::string> focus_;
  ScrollAreas scrolls_;
  Painter* foreground_ = nullptr;
  Rect screen_;
  CursorShape cursor_ = CursorShape::Default;
  float ppp_ = 1;
  double input_time_ = 0;
  std::uint64_t frame_ = 0;
  std::vector<std::function<void()>> close_hooks_;
};

ImVec4 colour(Rgba8 c) {
  auto s = unpremultiply(c);
  return ImVec4(s[0] / 255.0f, s[1] / 255.0f, s[2] / 255.0f, s[3] / 255.0f);
}

// Our visuals on the widget library's style: its stock theme for everything
// they do not name. The library draws the text cursor in the text colour and
// has no selection outline, so those two entries have nowhere to go.
void apply_visuals(const Visuals& v) {
  ImGuiStyle& style = ImGui::GetStyle();
  if (v.dark_mode)
    ImGui::StyleColorsDark(&style);
  else
    ImGui::StyleColorsLight(&style);
  if (v.override_text_colour) style.Colors[ImGuiCol_Text] = colour(*v.override_text_colour);
  style.Colors[ImGuiCol_Separator] = colour(v.noninteractive_fg_stroke.colour);
  style.Colors[ImGuiCol_TextSelectedBg] = colour(v.selection_fill);
  style.Colors[ImGuiCol_FrameBg] = colour(v.extreme_bg);
  style.Colors[ImGuiCol_WindowBg] = colour(v.window_fill);
  style.Colors[ImGuiCol_PopupBg] = colour(v.window_fill);
  style.Colors[ImGuiCol_ChildBg] = colour(v.panel_fill);
  style.Colors[ImGuiCol_Border] = colour(v.window_stroke.colour);
  style.WindowBorderSize = v.window_stroke.width;
  style.PopupBorderSize = v.window_stroke.width;
  style.WindowRounding = v.window_corner_radius;
  style.PopupRounding = v.window_corner_radius;
}

// Everything SDL, GL and the widget library hold, released in reverse order
// of creation whatever way run_window leaves.
struct Session {
  bool sdl = false;
  SDL_Window* window = nullptr;
  SDL_GLContext gl = nullptr;
  bool imgui = false, imgui_sdl = false;
  ~Session() {
    if (imgui_sdl) ImGui_ImplSDL2_Shutdown();
    if (imgui) ImGui::DestroyContext();
    if (gl) SDL_GL_DeleteContext(gl);
    if (window) SDL_DestroyWindow(window);
    if (sdl) SDL_Quit();
  }
};

// SDL's system cursors for the shapes it has; grab and grabbing have none
// in SDL 2 and show as the hand until colour cursors are drawn for them.
class SystemCursors {
 public:
  ~SystemCursors() {
    for (auto* c : cursors_)
      if (c) SDL_FreeCursor(c);
  }
  void show(CursorShape shape) {
    if (shape == shown_) return;
    static constexpr SDL_SystemCursor kSystem[] = {SDL_SYSTEM_CURSOR_ARROW, SDL_SYSTEM_CURSOR_HAND,
                                                   SDL_SYSTEM_CURSOR_NO, SDL_SYSTEM_CURSOR_HAND,
                                                   SDL_SYSTEM_CURSOR_HAND};
    auto index = static_cast<std::size_t>(shape);
    if (index >= 5) return;
    if (!cursors_[index]) cursors_[index] = SDL_CreateSystemCursor(kSystem[index]);
    if (cursors_[index]) SDL_SetCursor(cursors_[index]);
    shown_ = shape;
  }

 private:
  SDL_Cursor* cursors_[5] = {};
  CursorShape shown_ = CursorShape::Default;
};

bool is_input(const SDL_Event& e) {
  switch (e.type) {
    case SDL_MOUSEMOTION: case SDL_MOUSEBUTTONDOWN: case SDL_MOUSEBUTTONUP: case SDL_MOUSEWHEEL:
    case SDL_KEYDOWN: case SDL_KEYUP: case SDL_TEXTINPUT: case SDL_DROPFILE: case SDL_DROPBEGIN:
    case SDL_DROPCOMPLETE:
      return true;
    default:
      return false;
  }
}

// The widget library's own text (text edits, tooltips) is baked from the
// window's "ui-light" face at the current scale, and again when either changes.
void bake_library_font(FontSet& fonts, GlRenderer& renderer, float ppp) {
  ImGuiIO& io = ImGui::GetIO();
  io.Fonts->Clear();
  auto bytes = fonts.first_face_bytes("ui-light");
  ImFontConfig config;
  config.FontDataOwnedByAtlas = false;
  if (!bytes.empty())
    io.Fonts->AddFontFromMemoryTTF(const_cast<std::uint8_t*>(bytes.data()), static_cast<int>(bytes.size()),
                                   13.0f * ppp, &config);
  else
    io.Fonts->AddFontDefault();
  unsigned char* alpha = nullptr;
  int w = 0, h = 0;
  io.Fonts->GetTexDataAsAlpha8(&alpha, &w, &h);
  io.Fonts->SetTexID(reinterpret_cast<ImTextureID>(static_cast<std::uintptr_t>(renderer.upload_coverage_font(alpha, w, h))));
  io.Fonts->ClearTexData();
  io.FontGlobalScale = 1.0f / ppp;
}

}  // namespace

std::expected<void, std::string> run_window(const WindowOptions& options, const AppCreator& create_app) {
  // Hover, window moves and the chooser's parent all speak X11, so the X11
  // driver is used under Wayland too (through XWayland).
  SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, "x11", SDL_HINT_OVERRIDE);
  SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
  Session s;
  if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) return std::unexpected("no display can be opened: " + sdl_error());
  s.sdl = true;

  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_FLAGS, SDL_GL_CONTEXT_FORWARD_COMPATIBLE_FLAG);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);

  const float override_ppp = options.pixels_per_point && std::isfinite(*options.pixels_per_point) &&
                                     *options.pixels_per_point >= 0.25f && *options.pixels_per_point <= 8
                                 ? *options.pixels_per_point
                                 : 0;
  const float initial_scale = override_ppp > 0 ? override_ppp : 1;
  int width = std::max(1, static_cast<int>(std::lround(options.inner_size.x * initial_scale)));
  int height = std::max(1, static_cast<int>(std::lround(options.inner_size.y * initial_scale)));
  Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_BORDERLESS | SDL_WINDOW_HIDDEN | SDL_WINDOW_ALLOW_HIGHDPI;
  if (options.resizable) flags |= SDL_WINDOW_RESIZABLE;
  s.window = SDL_CreateWindow(options.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height, flags);
  if (!s.window) return std::unexpected("the window cannot be opened: " + sdl_error());

  const RgbaImage& icon = options.icon;
  if (icon.width > 0 && icon.height > 0 && icon.pixels.size() == std::size_t{icon.width} * icon.height * 4) {
    // SDL only reads the pixels while it hands them to the window manager.
    if (SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(
            const_cast<std::uint8_t*>(icon.pixels.data()), static_cast<int>(icon.width), static_cast<int>(icon.height),
            32, static_cast<int>(icon.width * 4), SDL_PIXELFORMAT_RGBA32)) {
      SDL_SetWindowIcon(s.window, surface);
      SDL_FreeSurface(surface);
    }
  }

  s.gl = SDL_GL_CreateContext(s.window);
  if (!s.gl) return std::unexpected("OpenGL 3.3 is not available: " + sdl_error());
  SDL_GL_MakeCurrent(s.window, s.gl);
  SDL_GL_SetSwapInterval(1);

  IMGUI_CHECKVERSION();
  ImGui::CreateContext();
  s.imgui = true;
  ImGuiIO& io = ImGui::GetIO();
  io.IniFilename = nullptr;  // no imgui.ini in whatever folder the program was started from
  io.LogFilename = nullptr;
  // The pointer's shape is ours to set (set_cursor), not the back end's.
  io.ConfigFlags |= ImGuiConfigFlags_NoMouseCursorChange;
  io.BackendRendererName = "quobra-gl33";
  io.BackendFlags |= ImGuiBackendFlags_RendererHasVtxOffset;
  apply_visuals(stock_dark_visuals());
  if (!ImGui_ImplSDL2_InitForOpenGL(s.window, s.gl)) return std::unexpected(std::string("the window's input cannot be set up"));
  s.imgui_sdl = true;

  auto renderer_or = GlRenderer::create();
  if (!renderer_or) return std::unexpected(renderer_or.error());
  std::unique_ptr<GlRenderer> renderer = std::move(*renderer_or);

  auto waker = std::make_shared<Waker>();
  waker->event_type = SDL_RegisterEvents(1);
  FrameSchedule schedule;
  const auto start = Clock::now();
  auto context = std::make_unique<WindowContext>(*renderer, schedule, waker, start);

  auto current_ppp = [&] {
    if (override_ppp > 0) return override_ppp;
    int ww = 0, wh = 0, dw = 0, dh = 0;
    SDL_GetWindowSize(s.window, &ww, &wh);
    SDL_GL_GetDrawableSize(s.window, &dw, &dh);
    return ww > 0 && dw > 0 ? static_cast<float>(dw) / static_cast<float>(ww) : 1.0f;
  };
  context->begin_frame(current_ppp());
  std::unique_ptr<WindowApp> app = create_app(*context);
  if (!app) {
    waker->shut();
    context->run_close_hooks();
    return std::unexpected(std::string("the window's application could not be created"));
  }

  SystemCursors cursors;
  SDL_ShowWindow(s.window);
  schedule.request_now(context->now());
  bool running = true;
  int follow_up_frames = 0;
  float baked_ppp = 0;
  std::uint64_t baked_fonts = 0;
  std::uint64_t frame_index = 0;

  auto handle = [&](const SDL_Event& e) {
    ImGui_ImplSDL2_ProcessEvent(&e);
    double now = context->now();
    if (e.type == SDL_QUIT) running = false;
    if (e.type == waker->event_type) schedule.request_now(now);
    if (is_input(e)) {
      schedule.request_now(now);
      follow_up_frames = 1;  // the widget library settles hover and focus one frame later
    }
    if (e.type == SDL_WINDOWEVENT) {
      switch (e.window.event) {
        case SDL_WINDOWEVENT_CLOSE: running = false; break;
        case SDL_WINDOWEVENT_MINIMIZED: case SDL_WINDOWEVENT_HIDDEN: schedule.set_visible(false); break;
        case SDL_WINDOWEVENT_SHOWN: case SDL_WINDOWEVENT_RESTORED: case SDL_WINDOWEVENT_MAXIMIZED:
        case SDL_WINDOWEVENT_EXPOSED:
          schedule.set_visible(true);
          schedule.request_now(now);
          break;
        default: schedule.request_now(now); break;
      }
    }
  };

  while (running) {
    SDL_Event e;
    auto wait = schedule.wait(context->now());
    if (!wait) {
      if (SDL_WaitEvent(&e)) handle(e);
    } else if (*wait > 0) {
      int ms = static_cast<int>(std::min(std::ceil(*wait * 1000), 60000.0));
      if (SDL_WaitEventTimeout(&e, ms)) handle(e);
    }
    while (SDL_PollEvent(&e)) handle(e);
    if (!running || !schedule.due(context->now())) continue;

    schedule.frame_started();
    float ppp = current_ppp();
    context->begin_frame(ppp);
    context->atlas().frame_started();
    if (ppp != baked_ppp || context->font_set().generation() != baked_fonts) {
      bake_library_font(context->font_set(), *renderer, ppp);
      baked_ppp = ppp;
      baked_fonts = context->font_set().generation();
    }

    auto t0 = Clock::now();
    ImGui_ImplSDL2_NewFrame();
    int ww = 0, wh = 0, dw = 0, dh = 0;
    SDL_GetWindowSize(s.window, &ww, &wh);
    SDL_GL_GetDrawableSize(s.window, &dw, &dh);
    // Points are framebuffer pixels over ppp; pointer positions arrive in
    // window units and are brought to points the same way.
    float to_points = ww > 0 && dw > 0 ? static_cast<float>(dw) / static_cast<float>(ww) / ppp : 1 / ppp;
    io.DisplaySize = ImVec2(static_cast<float>(dw) / ppp, static_cast<float>(dh) / ppp);
    io.DisplayFramebufferScale = ImVec2(ppp, ppp);
    if (io.MousePos.x > -FLT_MAX) io.MousePos = ImVec2(io.MousePos.x * to_points, io.MousePos.y * to_points);
    ImGui::NewFrame();
    {
      PointerInput input;
      if (ImGui::IsMousePosValid(&io.MousePos)) input.position = Vec2{io.MousePos.x, io.MousePos.y};
      input.primary_down = io.MouseDown[0];
      input.primary_pressed = io.MouseClicked[0];
      input.primary_click = io.MouseReleased[0] && io.MouseDragMaxDistanceSqr[0] < 36;
      input.primary_double_click = io.MouseDoubleClicked[0];
      if (io.MouseDown[0]) input.press_origin = Vec2{io.MouseClickedPos[0].x, io.MouseClickedPos[0].y};
      context->begin_input(input, Rect{{0, 0}, {io.DisplaySize.x, io.DisplaySize.y}});
    }

    std::vector<TextureHandle> frame_textures;
    {
      WindowPainter painter(*ImGui::GetBackgroundDrawList(), ppp, context->font_set(), context->atlas(), *renderer,
                            Rect{{0, 0}, {io.DisplaySize.x, io.DisplaySize.y}});
      WindowPainter foreground(*ImGui::GetForegroundDrawList(), ppp, context->font_set(), context->atlas(),
                               *renderer, Rect{{0, 0}, {io.DisplaySize.x, io.DisplaySize.y}});
      context->set_foreground_painter(&foreground);
      app->update(*context, painter);
      context->set_foreground_painter(nullptr);
      frame_textures = painter.take_frame_textures();
      for (auto& t : foreground.take_frame_textures()) frame_textures.push_back(std::move(t));
    }
    ImGui::Render();
    cursors.show(context->cursor());
    auto t1 = Clock::now();
    renderer->sync_glyph_pages(context->atlas());
    Rgba8 clear = app->clear_colour();
    auto straight = unpremultiply(clear);
    float clear_rgba[4] = {straight[0] / 255.0f, straight[1] / 255.0f, straight[2] / 255.0f, straight[3] / 255.0f};
    renderer->render(*ImGui::GetDrawData(), dw, dh, clear_rgba);
    if (options.after_frame) {
      glFinish();
      auto t2 = Clock::now();
      FrameReport report;
      report.frame = frame_index;
      report.update_seconds = std::chrono::duration<double>(t1 - t0).count();
      report.render_seconds = std::chrono::duration<double>(t2 - t1).count();
      report.texture_bytes = renderer->texture_bytes();
      report.read_framebuffer = [&] {
        RgbaImage image;
        image.width = static_cast<std::uint32_t>(dw);
        image.height = static_cast<std::uint32_t>(dh);
        image.pixels = renderer->read_pixels(0, 0, dw, dh);
        return image;
      };
      report.close = [&] { running = false; };
      options.after_frame(report);
    }
    SDL_GL_SwapWindow(s.window);
    frame_textures.clear();
    ++frame_index;
    if (follow_up_frames > 0) {
      --follow_up_frames;
      schedule.request_now(context->now());
    }
  }

  waker->shut();
  app->on_exit();
  // Caches give back their textures while the renderer can still free them.
  context->run_close_hooks();
  app.reset();
  renderer->collect_released();
  context.reset();
  renderer.reset();
  return {};
}

}  // namespace quobra::toolkit
