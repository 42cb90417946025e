// quobra-gallery: one window that shows everything the toolkit draws, for
// looking at, for the window tests' pixel checks and for the frame benchmark.
//   quobra-gallery [--ppp N] [--size WxH] [--check] [--dump FILE.pam] [--frames N] [--bench]
//                  [--skins [--skin-file FILE] [--scroll-bench]] [--lang CODE]
// --check reads back pixels of the first frame and exits 0 when they are
// right, 1 otherwise; --dump writes the first frame as a PAM picture and
// closes; --frames closes after N frames; --bench prints the frame times and
// texture bytes of every frame on standard output. --skins shows the SKINS
// dialog over a 500 × 560 window in the shown skin instead, and prints one line
// on standard output for each preview, apply and close; its Import takes
// --skin-file as the chosen file, or asks the desktop portal without it.
// --scroll-bench scrolls the grid a row every fourth frame down through
// every tile and back up, printing "scrolled N entries E" for each frame that
// brought new tiles into view (E: background textures cached after it).
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "desktop/portal_file_chooser.h"
#include "i18n/translate.h"
#include "skin/skin_registry.h"
#include "toolkit/window.h"
#include "window_kit/gallery/gallery_scene.h"
#include "window_kit/skin_dialog.h"
#include "window_kit/skinned_primitives.h"
#include "window_kit/toolkit_style.h"
#include "window_kit/window_background.h"
#include "window_kit/window_fonts.h"
#include "window_kit/window_icon.h"

namespace {

using namespace quobra::toolkit;

struct Options {
  float ppp = 0;
  Vec2 size{620, 440};
  bool check = false;
  bool bench = false;
  long frames = 0;
  bool animate = false;
  bool skins = false;
  bool scroll_bench = false;
  std::string skin_file;
  std::string dump;
};

bool write_pam(const std::string& path, const RgbaImage& image) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  std::fprintf(f, "P7\nWIDTH %u\nHEIGHT %u\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n", image.width,
               image.height);
  bool ok = std::fwrite(image.pixels.data(), 1, image.pixels.size(), f) == image.pixels.size();
  return std::fclose(f) == 0 && ok;
}

bool parse(int argc, char** argv, Options& o) {
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    auto next = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
    if (a == "--ppp") {
      const char* v = next();
      if (!v) return false;
      o.ppp = std::strtof(v, nullptr);
    } else if (a == "--size") {
      const char* v = next();
      if (!v || std::sscanf(v, "%fx%f", &o.size.x, &o.size.y) != 2) return false;
    } else if (a == "--check") {
      o.check = true;
    } else if (a == "--dump") {
      const char* v = next();
      if (!v) return false;
      o.dump = v;
    } else if (a == "--bench") {
      o.bench = true;
      o.animate = true;
    } else if (a == "--skins") {
      o.skins = true;
      o.size = {500, 560};
    } else if (a == "--lang") {
      const char* v = next();
      if (!v) return false;
      const quobra::LanguageIndex language = quobra::parse_language_code(v);
      if (language == quobra::kUnknownLanguage) return false;
      quobra::CURRENT_LANGUAGE = language;
    } else if (a == "--skin-file") {
      const char* v = next();
      if (!v) return false;
      o.skin_file = v;
    } else if (a == "--scroll-bench") {
      o.scroll_bench = true;
    } else if (a == "--frames") {
      const char* v = next();
      if (!v) return false;
      o.frames = std::strtol(v, nullptr, 10);
    } else {
      return false;
    }
  }
  return true;
}

class GalleryApp final : public WindowApp {
 public:
  explicit GalleryApp(bool animate) : animate_(animate) {}
  void update(ToolkitContext& ctx, Painter& painter) override {
    scene_.paint(ctx, painter);
    // The benchmark keeps asking for frames; looking at it needs none.
    if (animate_) ctx.request_repaint();
  }
  Rgba8 clear_colour() const override { return {0, 0, 0, 255}; }

 private:
  bool animate_;
  quobra::GalleryScene scene_;
};

// Answers every open_file with one given file, and logs the call.
class GivenFileChooser final : public quobra::FileChooser {
 public:
  explicit GivenFileChooser(std::filesystem::path file) : file_(std::move(file)) {}
  quobra::ChooserResult open_file(const quobra::OpenFileRequest& request) override {
    std::printf("chooser \"%s\"\n", request.title.c_str());
    return quobra::ChosenPaths{std::vector<std::filesystem::path>{file_}};
  }
  quobra::ChooserResult open_folder(const quobra::OpenFolderRequest&) override { return quobra::ChosenPaths{}; }
  quobra::ChooserResult save_file(const quobra::SaveFileRequest&) override { return quobra::ChosenPaths{}; }

 private:
  std::filesystem::path file_;
};

// The SKINS dialog as the archiver shows it: over its 498 × 558 main screen
// area in a window painted in the shown skin.
class SkinsApp final : public WindowApp {
 public:
  SkinsApp(const std::string& skin_file, bool scroll_bench) : scroll_bench_(scroll_bench) {
    if (skin_file.empty())
      chooser_ = std::make_unique<quobra::PortalFileChooser>();
    else
      chooser_ = std::make_unique<GivenFileChooser>(skin_file);
    quobra::skin::ensure_skins_loaded();
    quobra::toggle_skin_dialog(state_);
  }
  void update(ToolkitContext& ctx, Painter& painter) override {
    quobra::apply_skin_style(ctx);
    const Rect window = painter.clip();
    const auto shown = quobra::skin::shown_skin();
    quobra::paint_window_background(ctx, painter, *shown, window, 14 * shown->palette.radius_scale);
    const Rect area{{1, 1}, {499, 559}};  // the main screen, whatever the window's width
    const auto was_selected = state_.selected;
    const bool scrolled = scroll_bench_ && frame_ % 4 == 1;
    if (scrolled) {
      // 45 rows: down to the last, then back to the top.
      const std::uint64_t step = frame_ / 4 % 90;
      ctx.scroll_to("skin-grid", 66.0f * static_cast<float>(step < 45 ? step : 89 - step));
    }
    if (scroll_bench_) ctx.request_repaint();
    quobra::show_skin_dialog(ctx, area, window, {}, state_, *chooser_);
    if (scrolled)
      std::printf("scrolled %llu entries %zu\n", static_cast<unsigned long long>(frame_),
                  quobra::scene_cache_entries());
    ++frame_;
    if (state_.selected && state_.selected != was_selected) std::printf("preview %s\n", state_.selected->c_str());
    if (!state_.open) {
      std::printf("closed, current skin %s\n", quobra::skin::current_skin()->id.c_str());
      toggle_skin_dialog(state_);
    }
    std::fflush(stdout);
  }
  Rgba8 clear_colour() const override { return {0, 0, 0, 255}; }

 private:
  std::unique_ptr<quobra::FileChooser> chooser_;
  bool scroll_bench_;
  std::uint64_t frame_ = 0;
  quobra::SkinDialogState state_;
};

}  // namespace

int main(int argc, char** argv) {
  const auto started = std::chrono::steady_clock::now();
  Options o;
  if (!parse(argc, argv, o)) {
    std::fprintf(stderr,
                 "usage: quobra-gallery [--ppp N] [--size WxH] [--check] [--dump FILE.pam] [--frames N] [--bench]\n"
                 "                      [--skins [--skin-file FILE] [--scroll-bench]] [--lang CODE]\n");
    return 2;
  }
  WindowOptions w;
  w.title = o.skins ? "Quobra skins" : "Quobra gallery";
  w.inner_size = o.size;
  w.icon = quobra::make_window_icon();
  if (o.ppp > 0) w.pixels_per_point = o.ppp;
  int status = 0;
  if (o.scroll_bench) o.bench = true;
  // A first frame that is read back must hold the background pictures.
  if (o.check || !o.dump.empty()) quobra::paint_backgrounds_in_frame();
  if (o.check || o.bench || o.frames > 0 || !o.dump.empty()) {
    w.after_frame = [&](const FrameReport& r) {
      if (o.bench) {
        if (r.frame == 0)
          std::printf("first frame on screen after %.1f ms\n",
                      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count());
        std::printf("frame %llu update %.3f ms render %.3f ms textures %llu bytes\n",
                    static_cast<unsigned long long>(r.frame), r.update_seconds * 1e3, r.render_seconds * 1e3,
                    static_cast<unsigned long long>(r.texture_bytes));
      }
      if (o.check && r.frame == 0) {
        auto failures = quobra::check_gallery_pixels(r.read_framebuffer(), o.ppp > 0 ? o.ppp : 1);
        for (const auto& f : failures) std::fprintf(stderr, "%s\n", f.c_str());
        status = failures.empty() ? 0 : 1;
        if (o.frames == 0) r.close();
      }
      if (!o.dump.empty() && r.frame == 0) {
        if (!write_pam(o.dump, r.read_framebuffer())) {
          std::fprintf(stderr, "cannot write %s\n", o.dump.c_str());
          status = 1;
        }
        r.close();
      }
      if (o.frames > 0 && static_cast<long>(r.frame) + 1 >= o.frames) r.close();
    };
  }
  auto result = run_window(w, [&](ToolkitContext& ctx) -> std::unique_ptr<WindowApp> {
    // The faces the programs draw with, the system fonts behind them included.
    if (auto fonts = quobra::install_window_fonts(ctx.font_set(), quobra::find_system_fonts()); !fonts) {
      std::fprintf(stderr, "%s\n", fonts.error().c_str());
      return nullptr;
    }
    if (o.skins) return std::make_unique<SkinsApp>(o.skin_file, o.scroll_bench);
    return std::make_unique<GalleryApp>(o.bench);
  });
  if (!result) {
    std::fprintf(stderr, "quobra-gallery: %s\n", result.error().c_str());
    return 3;
  }
  return status;
}
