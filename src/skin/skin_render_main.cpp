// skin-render: lists the skins this program knows, tells where their coloured
// texts had to be made lighter or darker to read, or paints one layer skin's
// window background into a PNG file for review.
//   skin-render --list
//   skin-render --text-contrast      (a Markdown table)
//   skin-render ID W H PPP out.png   (W, H in points; PPP pixels per point)
#include <cmath>
#include <cstdio>
#include <string>
#include <string_view>

#include "skin/background_raster.h"
#include "skin/decimal_number.h"
#include "skin/png_picture.h"
#include "skin/skin_registry.h"
#include "skin/text_contrast.h"
#include "util/saturating_cast.h"

namespace {

using namespace quobra::skin;

// Large enough for any monitor at any zoom, small enough that a typo cannot
// ask for gigabytes.
constexpr int kMaxPixels = 16384;

int usage() {
  std::fprintf(stderr,
               "usage: skin-render --list\n"
               "       skin-render --text-contrast\n"
               "       skin-render ID W H PPP out.png   (W and H in points, PPP pixels per point)\n");
  return 2;
}

int list_skins() {
  for (const SkinRef& skin : skin_list())
    std::printf("%-24s %-5s %-4s %s%s\n", skin->id.c_str(), skin->dark ? "dark" : "light",
                skin->busy_background ? "busy" : "-", skin->has_scene ? "scene" : "-", skin->user ? " user" : "");
  return 0;
}

// Each coloured text whose text form is not its colour: the colour and its
// lowest ratio on the skin's backgrounds and cards, then the text form's.
int text_contrast() {
  std::printf("| skin | text | colour | ratio | text form | ratio |\n|---|---|---|---|---|---|\n");
  auto hex = [](Rgba8 c) {
    char out[10];
    std::snprintf(out, sizeof out, "#%02X%02X%02X", c.r, c.g, c.b);
    return std::string(out);
  };
  for (const SkinRef& skin : skin_list()) {
    const Palette& p = skin->palette;
    const std::vector<Rgba8> surfaces = text_surfaces(p);
    const std::pair<const char*, std::pair<Rgba8, Rgba8>> texts[] = {{"accent-soft", {p.accent_soft, p.accent_text}},
                                                                     {"ok", {p.ok, p.ok_text}},
                                                                     {"danger", {p.danger, p.danger_text}},
                                                                     {"marked", {p.marked, p.marked_text}}};
    for (const auto& [name, forms] : texts) {
      const auto [colour, text] = forms;
      if (colour == text) continue;
      std::printf("| %s | %s | %s | %.2f:1 | %s | %.2f:1 |\n", skin->id.c_str(), name, hex(colour).c_str(),
                  worst_contrast(colour, surfaces), hex(text).c_str(), worst_contrast(text, surfaces));
    }
  }
  return 0;
}

std::optional<float> positive_number(std::string_view text) {
  auto v = parse_decimal_float(text);
  if (!v || !std::isfinite(*v) || *v <= 0) return std::nullopt;
  return v;
}

int render(std::string_view id, std::string_view w, std::string_view h, std::string_view ppp, const char* out) {
  const auto W = positive_number(w), H = positive_number(h), p = positive_number(ppp);
  if (!W || !H || !p) {
    std::fprintf(stderr, "W, H and PPP must be positive numbers.\n");
    return 2;
  }
  const int pw = quobra::saturating_round<int>(*W * *p), ph = quobra::saturating_round<int>(*H * *p);
  if (pw < 1 || ph < 1 || pw > kMaxPixels || ph > kMaxPixels) {
    std::fprintf(stderr, "The picture must be 1 to %d pixels on each side.\n", kMaxPixels);
    return 2;
  }
  SkinRef skin;
  for (const SkinRef& s : skin_list())
    if (s->id == id) {
      skin = s;
      break;
    }
  if (!skin) {
    std::fprintf(stderr, "No skin has the id '%.*s'; skin-render --list shows them.\n", int(id.size()), id.data());
    return 2;
  }
  if (skin->has_scene) {
    std::fprintf(stderr, "'%s' paints a scene picture, not CSS layers; this tool renders layer skins only.\n",
                 skin->id.c_str());
    return 2;
  }
  RgbaPicture picture{pw, ph, rasterize_background(skin->layers, skin->palette.bg, {*W, *H, pw, ph, *p})};
  if (auto written = write_png(out, picture); !written) {
    std::fprintf(stderr, "%s\n", written.error().c_str());
    return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::string_view(argv[1]) == "--list") return list_skins();
  if (argc == 2 && std::string_view(argv[1]) == "--text-contrast") return text_contrast();
  if (argc == 6) return render(argv[1], argv[2], argv[3], argv[4], argv[5]);
  return usage();
}
