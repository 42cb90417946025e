// toolkit-input-probe: a test-build window that exercises the toolkit's input
// and logs, one line each on standard output, which area took every event.
//   toolkit-input-probe
// Layout (points, 420 × 320 at one pixel per point):
//   backdrop   the whole window, registered first (takes what nothing else does)
//   band       (0, 0)–(420, 40): dragging it moves the window (grab cursors)
//   a, b       (20, 60)–(140, 120) and (100, 80)–(220, 140); b is registered
//              after a, so b takes their overlap; a has a tooltip
//   popup      (150, 100)–(230, 150) in the foreground layer "popup",
//              registered before b but above it
//   edit       (240, 60)–(400, 84), a text edit; Enter submits
//   secret     (240, 100)–(400, 124), a masked edit over SecretBytes (only
//              its length is logged)
//   list       (20, 160)–(200, 300), a scroll area of 50 rows 20 points tall
//   grip       (400, 300)–(420, 320): dragging it resizes from the bottom-right
// Keys: Ctrl+C copies "quobra probe copy", F5 toggles maximised, F6
// minimises, F7 focuses the edit, F8 moves the window's outer corner to
// (100, 80), F9 sets the inner size to 500 × 400, F10 switches the zoom
// between 1 and 1.5, Ctrl+Q closes. The pixels per point are logged when
// they change. The window's outer rectangle is logged when it changes.
#include <cstdio>
#include <optional>
#include <string>

#include <fmt/format.h>

#include "toolkit/window.h"
#include "util/secret_string.h"

namespace quobra::toolkit {
namespace {

void log(const std::string& line) {
  std::fputs(line.c_str(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

std::string key_text(const KeyPress& k) {
  std::string out;
  if (k.modifiers.ctrl) out += "Ctrl+";
  if (k.modifiers.alt) out += "Alt+";
  if (k.modifiers.shift) out += "Shift+";
  out += key_name(k.key);
  return out;
}

class InputProbe final : public WindowApp {
 public:
  void update(ToolkitContext& ui, Painter& painter) override {
    const Rgba8 panel{30, 36, 48, 255}, accent{30, 110, 200, 255}, hot{200, 120, 30, 255};
    painter.fill_rounded_rect({{0, 0}, {420, 320}}, 0, Rgba8{16, 18, 24, 255});
    report("backdrop", ui.interact("backdrop", {{0, 0}, {420, 320}}, Sense::Click));

    const Rect band{{0, 0}, {420, 40}};
    Response band_r = ui.interact("band", band, Sense::ClickAndDrag);
    painter.fill_rounded_rect(band, 0, band_r.hovered ? accent : panel);
    if (band_r.hovered) ui.set_cursor(ui.input().pointer.primary_down ? CursorShape::Grabbing : CursorShape::Grab);
    report("band", band_r);
    if (band_r.drag_started) {
      log("drag band");
      ui.start_system_move();
    }

    {
      Painter& layer = ui.begin_foreground("popup");
      const Rect popup{{150, 100}, {230, 150}};
      Response r = ui.interact("popup", popup, Sense::Click);
      layer.fill_rounded_rect(popup, 6, r.hovered ? hot : Rgba8{90, 60, 120, 255});
      report("popup", r);
      ui.end_foreground();
    }

    const Rect a{{20, 60}, {140, 120}}, b{{100, 80}, {220, 140}};
    Response ra = ui.interact("a", a, Sense::Click);
    painter.fill_rounded_rect(a, 4, ra.hovered ? hot : Rgba8{40, 90, 60, 255});
    ui.tooltip("a", "Tooltip of a");
    report("a", ra);
    Response rb = ui.interact("b", b, Sense::Click);
    painter.fill_rounded_rect(b, 4, rb.hovered ? hot : Rgba8{40, 60, 110, 200});
    report("b", rb);

    TextEditOptions edit_options;
    edit_options.hint = "Type here";
    auto e = ui.text_edit("edit", {{240, 60}, {400, 84}}, text_, edit_options);
    if (e.changed) log("edit " + text_);
    if (e.submitted) log("submit edit " + text_);
    if (e.focus_lost) log("focus-lost edit");
    TextEditOptions secret_options;
    secret_options.hint = "Password";
    secret_options.masked = true;
    auto p = ui.secret_text_edit("secret", {{240, 100}, {400, 124}}, secret_, secret_options);
    if (p.changed) log(fmt::format("secret {} bytes", secret_.size()));
    if (p.submitted) log("submit secret");
    if (p.focus_lost) log("focus-lost secret");

    const Rect list{{20, 160}, {200, 300}};
    ScrollView view = ui.scroll_area("list", list, 50 * 20, painter);
    {
      ClipScope clip(painter, view.viewport);
      for (int i = 0; i < 50; ++i) {
        Rect row{{list.min.x, list.min.y + i * 20 - view.offset}, {view.viewport.max.x, list.min.y + (i + 1) * 20 - view.offset}};
        if (row.max.y < list.min.y || row.min.y > list.max.y) continue;
        Response r = ui.interact(fmt::format("row{}", i), intersect(row, view.viewport), Sense::Click);
        painter.fill_rounded_rect({{row.min.x + 2, row.min.y + 1}, {row.max.x - 2, row.max.y - 1}}, 3,
                                  r.hovered ? accent : panel);
        report(fmt::format("row{}", i), r);
      }
    }
    if (view.offset != last_offset_) {
      last_offset_ = view.offset;
      log(fmt::format("scroll list {:.0f}", view.offset));
    }

    const Rect grip{{400, 300}, {420, 320}};
    Response g = ui.interact("grip", grip, Sense::Drag);
    painter.fill_rounded_rect(grip, 0, g.hovered ? hot : panel);
    if (g.drag_started) {
      log("drag grip");
      ui.start_system_resize(ResizeDirection::SouthEast);
    }

    for (const auto& k : ui.key_presses()) {
      log("key " + key_text(k));
      if (k.modifiers.ctrl && k.key == Key::C) {
        ui.set_clipboard_text("quobra probe copy");
        log("copied");
      }
      if (k.modifiers.ctrl && k.key == Key::Q) ui.close_window();
      if (k.key == Key::F5) ui.toggle_maximised();
      if (k.key == Key::F6) ui.minimise();
      if (k.key == Key::F7) ui.request_focus("edit");
      if (k.key == Key::F8) ui.set_outer_position({100, 80});
      if (k.key == Key::F9) ui.set_inner_size({500, 400});
      if (k.key == Key::F10) ui.set_zoom_factor(ui.zoom_factor() > 1 ? 1.0f : 1.5f);
    }
    for (const auto& path : ui.input().dropped_files) log("drop " + path);
    const auto& hover = ui.input().file_hover;
    if (hover != last_hover_) {
      if (hover) {
        std::string line = fmt::format("hover {:.0f},{:.0f}", hover->position.x, hover->position.y);
        for (const auto& path : hover->paths) line += " " + path;
        log(line);
      } else {
        log("hover-end");
      }
      last_hover_ = hover;
    }
    if (ui.focused_id() != last_focus_) {
      last_focus_ = ui.focused_id();
      log("focus " + last_focus_.value_or("none"));
    }
    if (bool m = ui.is_maximised(); m != maximised_) {
      maximised_ = m;
      log(fmt::format("maximised {}", m ? 1 : 0));
    }
    if (ui.pixels_per_point() != ppp_) {
      ppp_ = ui.pixels_per_point();
      log(fmt::format("ppp {:.2f}", ppp_));
    }
    if (auto outer = ui.outer_rect(); outer != outer_) {
      outer_ = outer;
      if (outer)
        log(fmt::format("outer {:.0f},{:.0f} {:.0f}x{:.0f}", outer->min.x, outer->min.y, outer->width(), outer->height()));
    }
    if (!said_ready_) {
      said_ready_ = true;
      if (auto monitor = ui.monitor_size()) log(fmt::format("monitor {:.0f}x{:.0f}", monitor->x, monitor->y));
      log("ready");
    }
  }

 private:
  void report(const std::string& id, const Response& r) {
    if (r.double_clicked) log("double " + id);
    else if (r.clicked) log("click " + id);
    if (r.secondary_clicked) log("right " + id);
  }
  std::string text_;
  SecretBytes secret_;
  float last_offset_ = 0;
  std::optional<FileHover> last_hover_;
  std::optional<std::string> last_focus_;
  bool maximised_ = false;
  std::optional<Rect> outer_;
  float ppp_ = 0;
  bool said_ready_ = false;
};

}  // namespace
}  // namespace quobra::toolkit

int main() {
  using namespace quobra::toolkit;
  WindowOptions options;
  options.title = "Quobra input probe";
  options.inner_size = {420, 320};
  options.resizable = true;
  options.pixels_per_point = 1;
  auto result = run_window(options, [](ToolkitContext&) { return std::make_unique<InputProbe>(); });
  if (!result) {
    std::fprintf(stderr, "toolkit-input-probe: %s\n", result.error().c_str());
    return 2;
  }
  return 0;
}
