#include "toolkit/window.h"

#include <SDL.h>
#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <imgui.h>
#include <backends/imgui_impl_sdl.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <string>
#include <string_view>
#include <vector>

#include "toolkit/area_report.h"
#include "toolkit/cursor_pictures.h"
#include "toolkit/frame_presenter.h"
#include "toolkit/pointer_gestures.h"
#include "toolkit/sdl_keys.h"
#include "toolkit/window_context.h"

namespace quobra::toolkit {
namespace {

std::string sdl_error() {
  const char* e = SDL_GetError();
  return e && *e ? e : "unknown error";
}

// Everything SDL, GL and the widget library hold, released in reverse order
// of creation whatever way run_window leaves.
struct Session {
  bool sdl = false;
  SDL_Window* window = nullptr;
  SDL_GLContext gl = nullptr;
  bool imgui = false, imgui_sdl = false;
  std::unique_ptr<X11WindowLink> x11;
  ~Session() {
    if (imgui_sdl) ImGui_ImplSDL2_Shutdown();
    if (imgui) ImGui::DestroyContext();
    x11.reset();
    if (gl) SDL_GL_DeleteContext(gl);
    if (window) SDL_DestroyWindow(window);
    if (sdl) SDL_Quit();
  }
};

// The pointer's shapes: SDL's system cursors, and colour cursors drawn for
// grab and grabbing, which SDL 2 lacks (made for the scale they are first
// shown at).
class PointerCursors {
 public:
  ~PointerCursors() {
    for (auto* c : cursors_)
      if (c) SDL_FreeCursor(c);
  }
  void show(CursorShape shape, float ppp) {
    if (shape == shown_) return;
    auto index = static_cast<std::size_t>(shape);
    if (index >= kShapes) return;
    if (!cursors_[index]) cursors_[index] = make(shape, ppp);
    if (cursors_[index]) SDL_SetCursor(cursors_[index]);
    shown_ = shape;
  }

 private:
  static constexpr std::size_t kShapes = 5;
  static SDL_Cursor* make(CursorShape shape, float ppp) {
    switch (shape) {
      case CursorShape::Default: return SDL_CreateSystemCursor(SDL_SYSTEM_CURSOR_ARROW);
      case CursorShape::PointingHand: return SDL_CreateSystemCursor(SDL_SYSTEM_CURSOR_HAND);
      case CursorShape::NotAllowed: return SDL_CreateSystemCursor(SDL_SYSTEM_CURSOR_NO);
      case CursorShape::Grab: case CursorShape::Grabbing: break;
    }
    CursorPicture picture = hand_cursor_picture(shape == CursorShape::Grabbing, ppp);
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(
        picture.image.pixels.data(), static_cast<int>(picture.image.width), static_cast<int>(picture.image.height),
        32, static_cast<int>(picture.image.width * 4), SDL_PIXELFORMAT_RGBA32);
    if (!surface) return SDL_CreateSystemCursor(SDL_SYSTEM_CURSOR_HAND);
    SDL_Cursor* cursor =
        SDL_CreateColorCursor(surface, static_cast<int>(picture.hot_x), static_cast<int>(picture.hot_y));
    SDL_FreeSurface(surface);
    return cursor ? cursor : SDL_CreateSystemCursor(SDL_SYSTEM_CURSOR_HAND);
  }
  SDL_Cursor* cursors_[kShapes] = {};
  CursorShape shown_ = CursorShape::Default;
};

// Input gathered from the events between two frames.
struct PendingInput {
  std::vector<KeyPress> keys;
  std::string typed_text;
  std::vector<std::string> dropped_files;
  Vec2 wheel;  // notches
  // In points, from SDL's own events: the widget library's back end reads
  // the global pointer less SDL's idea of the window position, which is
  // wrong once a window manager has reparented the window.
  PointerGestures pointer;
  // Appends without leaving the old text in a freed block when it grows.
  void add_typed_text(const char* text) {
    const std::string_view more(text);
    if (typed_text.size() + more.size() > typed_text.capacity()) {
      std::string grown;
      grown.reserve(2 * (typed_text.size() + more.size()));
      grown = typed_text;
      wipe();
      typed_text.swap(grown);
    }
    typed_text += more;
  }
  void wipe() {
    wipe_memory(typed_text.data(), typed_text.capacity());
    typed_text.clear();
  }
};

// SDL keeps every event it has delivered in a free list for reuse, typed
// text and all. The list is last in, first out, so adding and taking back as
// many blank events as were delivered since typed text came overwrites the
// entries that held it.
void overwrite_spent_sdl_events(Uint32 blank_type, int count) {
  if (count <= 0 || blank_type == static_cast<Uint32>(-1)) return;
  SDL_Event blank{};
  blank.type = blank_type;
  std::vector<SDL_Event> blanks(static_cast<std::size_t>(count), blank);
  if (SDL_PeepEvents(blanks.data(), count, SDL_ADDEVENT, 0, 0) > 0) SDL_FlushEvent(blank_type);
}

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

// The widget library's own font, which sizes its windows (a tooltip's text
// is laid out over the window's faces), is baked from the window's
// "ui-light" face at the current scale, and again when either changes.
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
  // X errors that cost nothing must never end the program, from the first
  // request on the display to the one that closes it (x11_window_link.h).
  X11WindowLink::keep_lost_windows_harmless();
  if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) return std::unexpected("no display can be opened: " + sdl_error());
  s.sdl = true;
  X11WindowLink::keep_lost_windows_harmless();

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
  X11WindowLink::keep_lost_windows_harmless();
  // Drags of files over the window arrive as X11 messages SDL only passes on.
  SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
  s.x11 = X11WindowLink::attach(s.window);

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
  apply_library_visuals(stock_dark_visuals());
  if (!ImGui_ImplSDL2_InitForOpenGL(s.window, s.gl)) return std::unexpected(std::string("the window's input cannot be set up"));
  s.imgui_sdl = true;

  auto renderer_or = GlRenderer::create();
  if (!renderer_or) return std::unexpected(renderer_or.error());
  std::unique_ptr<GlRenderer> renderer = std::move(*renderer_or);

  auto waker = std::make_shared<Waker>();
  waker->event_type = SDL_RegisterEvents(1);
  FrameSchedule schedule;
  const auto start = Clock::now();
  auto context = std::make_unique<WindowContext>(*renderer, schedule, waker, start, s.window, s.x11.get());

  // Framebuffer pixels per window unit: 1 on X11, more where SDL scales.
  auto native_scale = [&] {
    int ww = 0, wh = 0, dw = 0, dh = 0;
    SDL_GetWindowSize(s.window, &ww, &wh);
    SDL_GL_GetDrawableSize(s.window, &dw, &dh);
    return ww > 0 && dw > 0 ? static_cast<float>(dw) / static_cast<float>(ww) : 1.0f;
  };
  auto current_ppp = [&](float zoom) { return (override_ppp > 0 ? override_ppp : native_scale()) * zoom; };
  {
    float ppp = current_ppp(context->take_zoom());
    context->begin_frame(ppp, ppp / native_scale());
  }
  std::unique_ptr<WindowApp> app = create_app(*context);
  if (!app) {
    waker->shut();
    context->run_close_hooks();
    return std::unexpected(std::string("the window's application could not be created"));
  }

  PointerCursors cursors;
  FramePresenter presenter(s.window);
  std::optional<AreaReportFile> area_report = AreaReportFile::from_environment();
  SDL_ShowWindow(s.window);
  schedule.request_now(context->now());
  bool running = true;
  // Input that reached us since the last frame, and settling after it.
  bool input_waiting = false;
  FrameSettling settling;
  float baked_ppp = 0;
  std::uint64_t baked_fonts = 0;
  std::uint64_t frame_index = 0;
  PendingInput pending;
  // Pointer events arrive in window units; the last frame's scale brings
  // them to points.
  float points_per_unit = 1 / initial_scale;
  auto event_point = [&](int x, int y) {
    return Vec2{static_cast<float>(x) * points_per_unit, static_cast<float>(y) * points_per_unit};
  };
  auto event_seconds = [&](Uint32 timestamp) {
    if (s.x11)
      if (auto server_time = s.x11->take_button_time()) return *server_time;
    return static_cast<double>(timestamp) / 1000.0;
  };
  auto event_button = [](Uint8 button) -> std::optional<PointerButton> {
    if (button == SDL_BUTTON_LEFT) return PointerButton::Primary;
    if (button == SDL_BUTTON_RIGHT) return PointerButton::Secondary;
    return std::nullopt;
  };

  const Uint32 blank_event_type = SDL_RegisterEvents(1);
  bool text_delivered = false;
  int delivered_since_text = 0;

  // Keys and typed text go to our own edits in the order they came, however
  // many arrive between two frames; the widget library (tooltips only) never
  // sees them.
  auto handle = [&](SDL_Event& e) {
    if (e.type == SDL_TEXTINPUT || e.type == SDL_TEXTEDITING) text_delivered = true;
    if (text_delivered) ++delivered_since_text;
    if (e.type != SDL_KEYDOWN && e.type != SDL_KEYUP && e.type != SDL_TEXTINPUT && e.type != SDL_TEXTEDITING)
      ImGui_ImplSDL2_ProcessEvent(&e);
    double now = context->now();
    switch (e.type) {
      case SDL_QUIT: running = false; break;
      case SDL_KEYDOWN: {
        Key key = key_from_sdl(e.key.keysym.sym);
        if (key != Key::Unknown)
          pending.keys.push_back({key, modifiers_from_sdl(e.key.keysym.mod), e.key.repeat != 0,
                                  static_cast<std::uint32_t>(std::min<std::size_t>(pending.typed_text.size(),
                                                                                   kAfterTypedText - 1))});
        break;
      }
      case SDL_TEXTINPUT:
        pending.add_typed_text(e.text.text);
        wipe_memory(e.text.text, sizeof e.text.text);
        break;
      case SDL_TEXTEDITING:
        wipe_memory(e.edit.text, sizeof e.edit.text);
        break;
      case SDL_MOUSEWHEEL: {
        const float flip = e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -1.0f : 1.0f;
        pending.wheel = pending.wheel + Vec2{e.wheel.preciseX * flip, e.wheel.preciseY * flip};
        break;
      }
      case SDL_MOUSEMOTION: pending.pointer.moved(event_point(e.motion.x, e.motion.y)); break;
      case SDL_MOUSEBUTTONDOWN:
        if (auto button = event_button(e.button.button))
          pending.pointer.pressed(*button, event_point(e.button.x, e.button.y), event_seconds(e.button.timestamp));
        else
          pending.pointer.moved(event_point(e.button.x, e.button.y));
        break;
      case SDL_MOUSEBUTTONUP:
        if (auto button = event_button(e.button.button))
          pending.pointer.released(*button, event_point(e.button.x, e.button.y), event_seconds(e.button.timestamp));
        else
          pending.pointer.moved(event_point(e.button.x, e.button.y));
        break;
      case SDL_DROPFILE:
        if (e.drop.file) {
          pending.dropped_files.emplace_back(e.drop.file);
          SDL_free(e.drop.file);
        }
        break;
      case SDL_DROPTEXT:
        SDL_free(e.drop.file);  // dragged text is not a file; SDL leaves the copy to us
        break;
      case SDL_SYSWMEVENT:
        if (s.x11 && s.x11->handle_system_event(e)) schedule.request_now(now);
        break;
      default: break;
    }
    if (e.type == waker->event_type) schedule.wake(now);
    if (is_input(e)) {
      schedule.request_now(now);
      input_waiting = true;
    }
    if (e.type == SDL_WINDOWEVENT) {
      switch (e.window.event) {
        case SDL_WINDOWEVENT_CLOSE: running = false; break;
        case SDL_WINDOWEVENT_LEAVE:
          if (!pending.pointer.primary_held()) pending.pointer.left();
          schedule.request_now(now);
          break;
        case SDL_WINDOWEVENT_MINIMIZED: case SDL_WINDOWEVENT_HIDDEN: schedule.set_visible(false); break;
        case SDL_WINDOWEVENT_SHOWN: case SDL_WINDOWEVENT_RESTORED: case SDL_WINDOWEVENT_MAXIMIZED:
        case SDL_WINDOWEVENT_EXPOSED:
          renderer->invalidate();  // what the window showed may be gone
          schedule.set_visible(true);
          schedule.request_now(now);
          break;
        default: schedule.request_now(now); break;
      }
    }
  };

  auto apply_commands = [&](std::vector<WindowCommand> commands, float units_per_point) {
    auto units = [&](float points) { return static_cast<int>(std::lround(points * units_per_point)); };
    for (const auto& c : commands) {
      switch (c.kind) {
        case WindowCommandKind::SetInnerSize:
          SDL_SetWindowSize(s.window, std::max(1, units(c.value.x)), std::max(1, units(c.value.y)));
          break;
        case WindowCommandKind::SetMinInnerSize:
          SDL_SetWindowMinimumSize(s.window, std::max(1, units(c.value.x)), std::max(1, units(c.value.y)));
          break;
        case WindowCommandKind::SetResizable: SDL_SetWindowResizable(s.window, c.flag ? SDL_TRUE : SDL_FALSE); break;
        case WindowCommandKind::SetOuterPosition: {
          // SDL places the inside of the window; the frame goes around it.
          int left = 0, top = 0;
          if (auto placed = s.x11 ? s.x11->placement() : std::nullopt) {
            left = placed->left;
            top = placed->top;
          }
          SDL_SetWindowPosition(s.window, units(c.value.x) + left, units(c.value.y) + top);
          break;
        }
        case WindowCommandKind::Minimise: SDL_MinimizeWindow(s.window); break;
        case WindowCommandKind::Close: running = false; break;
        case WindowCommandKind::SetMaximised:
          if (c.flag)
            SDL_MaximizeWindow(s.window);
          else
            SDL_RestoreWindow(s.window);
          break;
        case WindowCommandKind::ToggleMaximised:
          if (context->is_maximised())
            SDL_RestoreWindow(s.window);
          else
            SDL_MaximizeWindow(s.window);
          break;
        case WindowCommandKind::SetZoom: case WindowCommandKind::StartMove: case WindowCommandKind::StartResize:
          break;  // carried out when asked
      }
    }
  };

  while (running) {
    // Whatever the last frame called may have installed another handler
    // and left it; the events about to be read can carry errors.
    X11WindowLink::keep_lost_windows_harmless();
    SDL_Event e;
    auto wait = schedule.wait(context->now());
    if (!wait) {
      if (SDL_WaitEvent(&e)) handle(e);
    } else if (*wait > 0) {
      int ms = static_cast<int>(std::min(std::ceil(*wait * 1000), 60000.0));
      if (SDL_WaitEventTimeout(&e, ms)) handle(e);
    }
    while (SDL_PollEvent(&e)) handle(e);
    if (text_delivered) {
      overwrite_spent_sdl_events(blank_event_type, delivered_since_text);
      text_delivered = false;
      delivered_since_text = 0;
    }
    // A window destroyed from outside ends as a closed one does.
    if (s.x11 && s.x11->lost()) running = false;
    if (!running || !schedule.due(context->now())) continue;

    schedule.frame_started();
    const bool took_input = std::exchange(input_waiting, false);
    float ppp = current_ppp(context->take_zoom());
    const float units_per_point = ppp / native_scale();
    context->begin_frame(ppp, units_per_point);
    context->atlas().frame_started();
    // A face still being unpacked is looked for again shortly, so its
    // characters appear without waiting for an input.
    if (context->font_set().open_arrived_faces()) context->request_repaint_after(0.05);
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
    const float frame_points_per_unit =
        ww > 0 && dw > 0 ? static_cast<float>(dw) / static_cast<float>(ww) / ppp : 1 / ppp;
    if (frame_points_per_unit != points_per_unit) pending.pointer.rescale(frame_points_per_unit / points_per_unit);
    points_per_unit = frame_points_per_unit;
    io.DisplaySize = ImVec2(static_cast<float>(dw) / ppp, static_cast<float>(dh) / ppp);
    io.DisplayFramebufferScale = ImVec2(ppp, ppp);
    // One press, release or start of a drag per frame, so that none is
    // merged with the next however fast they come; the rest wait for the
    // frames that follow at once. The widget library (tooltips) sees the
    // buttons as our events did: SDL's own state stays down after the
    // window manager took a move or resize over.
    PointerInput frame_pointer = pending.pointer.take_frame();
    io.MousePos = frame_pointer.position ? ImVec2(frame_pointer.position->x, frame_pointer.position->y)
                                         : ImVec2(-FLT_MAX, -FLT_MAX);
    io.MouseDown[0] = frame_pointer.primary_down;
    io.MouseDown[1] = pending.pointer.secondary_down();
    ImGui::NewFrame();
    const Rect screen{{0, 0}, {io.DisplaySize.x, io.DisplaySize.y}};
    {
      FrameInput input;
      input.pointer = frame_pointer;
      input.pointer.wheel = pending.wheel * kWheelStepPoints;
      input.keys = std::move(pending.keys);
      input.typed_text = pending.typed_text;
      pending.wipe();
      input.modifiers = modifiers_from_sdl(static_cast<Uint16>(SDL_GetModState()));
      input.dropped_files = std::move(pending.dropped_files);
      if (s.x11)
        if (auto hover = s.x11->hover())
          input.file_hover = FileHover{hover->paths, Vec2{hover->x * points_per_unit, hover->y * points_per_unit}};
      pending.keys.clear();
      pending.dropped_files.clear();
      pending.wheel = {};
      app->raw_input_hook(input);
      PainterParts parts{ppp, &context->font_set(), &context->atlas(), renderer.get(), screen};
      context->begin_input(std::move(input), screen, parts);
    }

    std::vector<TextureHandle> frame_textures;
    app->update(*context, context->main_painter());
    frame_textures = context->end_input();
    if (context->take_system_drag_started()) {
      pending.pointer.system_took_pointer();
      schedule.request_now(context->now());
    }
    ImGui::Render();
    cursors.show(context->cursor(), ppp);
    auto t1 = Clock::now();
    renderer->sync_glyph_pages(context->atlas());
    Rgba8 clear = app->clear_colour();
    auto straight = unpremultiply(clear);
    float clear_rgba[4] = {straight[0] / 255.0f, straight[1] / 255.0f, straight[2] / 255.0f, straight[3] / 255.0f};
    const std::uint64_t drawn_picture = picture_digest(*ImGui::GetDrawData());
    // A frame that changed nothing is neither drawn nor shown again.
    const std::optional<PixelArea> drawn =
        renderer->render(*ImGui::GetDrawData(), dw, dh, clear_rgba, presenter.back_buffer());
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
    if (drawn && presenter.present(*drawn, dw, dh)) {
      renderer->invalidate();
      schedule.request_now(context->now());
    }
    context->frame_rendered();
    frame_textures.clear();
    if (area_report) {
      area_report->after_frame(frame_index, context->areas().registered(), frame_pointer.position, frame_pointer,
                               context->areas().hovered_id(), units_per_point);
    }
    ++frame_index;
    apply_commands(context->take_commands(), units_per_point);
    const bool steps_follow = pending.pointer.steps_pending();
    if (steps_follow) input_waiting = true;
    if (settling.after_frame(took_input || steps_follow, drawn_picture) || input_waiting) {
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
