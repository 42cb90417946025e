// oxtel-gallery: the extractor's drawing kit in one window, for looking at,
// the window test's reference pictures and the frame benchmark.
//   oxtel-gallery [--ppp N] [--skin ID] [--lang CODE] [--dump FILE.pam] [--frames N] [--bench]
//                 [--scene all|overlay|toast]
// --dump writes the first frame as a PAM picture and closes; --frames closes
// after N frames; --bench draws frames without pause and prints each one's
// update and render times; --scene overlay and --scene toast draw only a
// job's card (once a second) or a fading toast, for the idle measurements.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "i18n/translate.h"
#include "oxtel/kit/gallery/oxtel_gallery_scene.h"
#include "sfx/ui_sounds.h"
#include "skin/skin_registry.h"
#include "toolkit/window.h"
#include "window_kit/toolkit_style.h"
#include "window_kit/window_background.h"
#include "window_kit/window_fonts.h"
#include "window_kit/window_icon.h"

namespace {

using namespace quobra::toolkit;

struct Options {
  float ppp = 0;
  std::string skin = "felmora";
  std::string lang = "en";
  std::string dump;
  long frames = 0;
  bool bench = false;
  std::string scene = "all";
};

bool write_pam(const std::string& path, const RgbaImage& image) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  std::fprintf(f, "P7\nWIDTH %u\nHEIGHT %u\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n", image.width,
               image.height);
  const bool ok = std::fwrite(image.pixels.data(), 1, image.pixels.size(), f) == image.pixels.size();
  return std::fclose(f) == 0 && ok;
}

bool parse(int argc, char** argv, Options& o) {
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    const char* v = i + 1 < argc ? argv[i + 1] : nullptr;
    if (a == "--bench") {
      o.bench = true;
      continue;
    }
    if (!v) return false;
    ++i;
    if (a == "--ppp") o.ppp = std::strtof(v, nullptr);
    else if (a == "--skin") o.skin = v;
    else if (a == "--lang") o.lang = v;
    else if (a == "--dump") o.dump = v;
    else if (a == "--frames") o.frames = std::strtol(v, nullptr, 10);
    else if (a == "--scene") o.scene = v;
    else return false;
  }
  return true;
}

class GalleryApp final : public WindowApp {
 public:
  GalleryApp(bool animate, std::string scene) : animate_(animate), scene_name_(std::move(scene)) {}
  void update(ToolkitContext& ctx, Painter& painter) override {
    quobra::apply_skin_style(ctx);
    if (scene_name_ == "overlay") scene_.paint_overlay_only(ctx, painter);
    else if (scene_name_ == "toast") scene_.paint_fading_toast(ctx, painter);
    else scene_.paint(ctx, painter);
    if (animate_) ctx.request_repaint();
  }
  Rgba8 clear_colour() const override { return {0, 0, 0, 255}; }

 private:
  bool animate_;
  std::string scene_name_;
  quobra::OxtelGalleryScene scene_;
};

}  // namespace

int main(int argc, char** argv) {
  Options o;
  if (!parse(argc, argv, o)) {
    std::fprintf(stderr, "usage: oxtel-gallery [--ppp N] [--skin ID] [--lang CODE] [--dump FILE.pam] [--frames N] [--bench]\n");
    return 2;
  }
  // The gallery stays silent and writes no settings of its own.
  quobra::SOUNDS_ENABLED = 0;
  ::setenv("QUOBRA_GUI_SKIN", o.skin.c_str(), 1);
  const auto language = quobra::parse_language_code(o.lang);
  quobra::CURRENT_LANGUAGE = language == quobra::kUnknownLanguage ? 0 : language;
  quobra::skin::ensure_skins_loaded();
  // A dumped frame is compared with a kept picture: it must not depend on
  // how far the background worker has got.
  if (!o.dump.empty()) quobra::paint_backgrounds_in_frame();

  WindowOptions w;
  w.title = "Oxtel gallery";
  w.inner_size = quobra::kOxtelGallerySize;
  w.icon = quobra::make_window_icon();
  if (o.ppp > 0) w.pixels_per_point = o.ppp;
  int status = 0;
  const auto started = std::chrono::steady_clock::now();
  if (o.bench || o.frames > 0 || !o.dump.empty()) {
    w.after_frame = [&](const FrameReport& r) {
      if (o.bench) {
        if (r.frame == 0)
          std::printf("first frame on screen after %.1f ms\n",
                      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count());
        std::printf("frame %llu update %.3f ms render %.3f ms textures %llu bytes\n",
                    static_cast<unsigned long long>(r.frame), r.update_seconds * 1e3, r.render_seconds * 1e3,
                    static_cast<unsigned long long>(r.texture_bytes));
      }
      // The first frame lays shaped labels out; the second shows them settled.
      if (!o.dump.empty() && r.frame == 1) {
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
    // Nor on how far the Chinese face's unpacking has got.
    if (!o.dump.empty()) ctx.font_set().wait_for_faces();
    return std::make_unique<GalleryApp>(o.bench || !o.dump.empty(), o.scene);
  });
  if (!result) {
    std::fprintf(stderr, "oxtel-gallery: %s\n", result.error().c_str());
    return 3;
  }
  return status;
}
