// Window services without a window: synthesising and writing the interface
// sounds, loading the shaping faces, and shaping plus coverage of the Arabic,
// Hindi and Bengali rows, with FreeType's renderer on the same glyphs beside
// our rasteriser. uiservices_bench TEMP_FOLDER
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_BITMAP_H

#include "sfx/sound_folder.h"
#include "sfx/ui_sound_synthesis.h"
#include "textshape/embedded_fonts.h"
#include "textshape/font_faces.h"
#include "textshape/shaped_picture.h"

namespace {

using Clock = std::chrono::steady_clock;

double ms_since(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// The prefix VmRSS: is six characters long, so substr(6) leaves the padding, the number and its
// unit. stol skips the padding and stops at the unit: "VmRSS:   5120 kB" gives 5120. The result is
// -1 when no such line can be read.
long resident_kib() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
  return -1;
}

struct Row {
  const char* name;
  std::string text;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: uiservices_bench TEMP_FOLDER\n", stderr);
    return 2;
  }
  // Taken before the faces are loaded, so the difference from rss_loaded shows what loading them
  // adds.
  const long rss_start = resident_kib();
  auto start = Clock::now();
  quobra::load_shaping_faces();
  const double load_ms = ms_since(start);
  const long rss_loaded = resident_kib();

  start = Clock::now();
  // The images are kept by reference and written below under a restarted clock, so synthesis and
  // writing get separate times.
  const auto& images = quobra::synthesize_ui_sounds();
  const double synth_ms = ms_since(start);
  start = Clock::now();
  auto files = quobra::write_sound_files(argv[1], images);
  const double write_ms = ms_since(start);
  // A failed write ends the run before any figure is printed.
  if (!files) {
    std::fprintf(stderr, "%s\n", files.error().c_str());
    return 1;
  }
  std::size_t sound_bytes = 0;
  for (const auto& image : images) sound_bytes += image.size();

  // The lambda adds up the sizes of the fonts numbered 0 to kShapingFaceCount - 1, so it relies on
  // the shaping faces coming first in EmbeddedFont.
  std::printf("embedded font bytes                 %zu (shaping faces %zu)\n", quobra::embedded_font_bytes(), [] {
    std::size_t n = 0;
    for (int i = 0; i < quobra::kShapingFaceCount; ++i) n += quobra::embedded_font(static_cast<quobra::EmbeddedFont>(i)).size();
    return n;
  }());
  std::printf("load ten faces                      %.2f ms   (goal 20 ms)\n", load_ms);
  std::printf("resident memory                     %ld KiB at start, %ld KiB after loading\n", rss_start, rss_loaded);
  std::printf("synthesise twelve sounds            %.2f ms\n", synth_ms);
  std::printf("write twelve WAVs (%zu bytes)     %.2f ms   (synthesis + writing %.2f ms, goal 50 ms)\n", sound_bytes,
              write_ms, synth_ms + write_ms);

  // The FreeType comparison further down takes rows[2], so the long Arabic row has to stay third.
  const std::vector<Row> rows = {
      {"ar Cancel", "إلغاء"},
      {"ar {} of {}", "12 / 40"},
      {"ar {} files extracted to {}", "125 ملفات تم استخراجها إلى Desktop"},
      {"hi Cancel", "रद्द करें"},
      {"hi {} of {}", "12 / 40"},
      {"hi {} files extracted to {}", "125 फ़ाइलें Desktop में निकाली गईं"},
      {"bn Cancel", "বাতিল"},
      {"bn {} of {}", "12 / 40"},
      {"bn {} files extracted to {}", "125 টি ফাইল Desktop এ এক্সট্র্যাক্ট হয়েছে"},
  };
  constexpr int kRounds = 200;
  double worst_mean = 0;
  std::string worst_name;
  for (float ppp : {1.0f, 2.0f}) {
    for (const Row& row : rows) {
      // 13 points give 13 pixels at ppp 1 and 26 at ppp 2.
      const float px = 13 * ppp;
      start = Clock::now();
      std::size_t ink = 0;
      // Each round renders the same text, so dividing the sum by kRounds gives the size of one
      // picture again.
      for (int i = 0; i < kRounds; ++i) ink += quobra::shape_and_render(row.text, 1, px).values.size();
      const double mean = ms_since(start) / kRounds;
      std::printf("shape + coverage %-28s ppp %.0f  %.3f ms mean (%zu pixels)\n", row.name, static_cast<double>(ppp),
                  mean, ink / kRounds);
      // Starting from 0 lets the first measured row take the place, so worst_name is filled by the
      // time it is printed.
      if (mean > worst_mean) {
        worst_mean = mean;
        // Comparing a float for equality works here because ppp comes straight from the literals
        // 1.0f and 2.0f.
        worst_name = std::string(row.name) + (ppp == 1 ? " ppp 1" : " ppp 2");
      }
    }
  }
  std::printf("worst row                           %.3f ms (%s), goal 1 ms\n", worst_mean, worst_name.c_str());

  // A screen: thirty different labels, each shaped and rendered once.
  std::vector<std::string> labels;
  // Each pass offers nine rows: three passes give 27 labels and the fourth adds the last three,
  // where the inner test stops it. The pass number at the end makes a row's text differ from one
  // pass to the next.
  for (int i = 0; labels.size() < 30; ++i)
    for (const Row& row : rows)
      if (labels.size() < 30) labels.push_back(row.text + " " + std::to_string(i));
  for (float ppp : {1.0f, 2.0f}) {
    start = Clock::now();
    for (const std::string& label : labels) quobra::shape_and_render(label, 1, 13 * ppp);
    std::printf("screen of 30 labels, ppp %.0f          %.2f ms   (frame 33 ms)\n", static_cast<double>(ppp),
                ms_since(start));
  }

  // Peer: FreeType's own renderer on the glyphs of the longest Arabic row.
  {
    // Shaped once, outside both timed loops, so the two renderers work on the same glyphs. The
    // size 26 has to match the one given to FT_Set_Pixel_Sizes and render_coverage_picture below.
    const quobra::ShapedRun run = quobra::shape_text_run(rows[2].text, 1, 26);
    FT_Library library;
    FT_Init_FreeType(&library);
    // Indexed by the glyph's face number; an entry stays null until a glyph needs that face.
    std::vector<FT_Face> faces(quobra::kShapingFaceCount, nullptr);
    start = Clock::now();
    for (int round = 0; round < kRounds; ++round) {
      for (const quobra::ShapedGlyph& glyph : run.glyphs) {
        FT_Face& face = faces[glyph.face];
        // A face is opened at its first glyph, inside the timed loop, so that cost is spread over
        // the 200 rounds. FreeType reads the font from the given memory without copying it, so the
        // bytes must stay in place until FT_Done_Face.
        if (face == nullptr) {
          auto bytes = quobra::embedded_font(static_cast<quobra::EmbeddedFont>(glyph.face));
          FT_New_Memory_Face(library, bytes.data(), static_cast<FT_Long>(bytes.size()), 0, &face);
          FT_Set_Pixel_Sizes(face, 0, 26);
        }
        // FT_LOAD_RENDER rasterises the glyph in the same call, and hinting is off so that its
        // outline is not fitted to the pixel grid.
        FT_Load_Glyph(face, glyph.glyph, FT_LOAD_NO_HINTING | FT_LOAD_RENDER);
      }
    }
    std::printf("FreeType load + render, same glyphs %.3f ms mean (glyphs only, no shaping)\n",
                ms_since(start) / kRounds);
    start = Clock::now();
    for (int round = 0; round < kRounds; ++round) quobra::render_coverage_picture(run, 26);
    std::printf("ours, coverage picture of that row  %.3f ms mean\n", ms_since(start) / kRounds);
    // Faces that no glyph needed are still null and are skipped. The others are closed before the
    // library that owns them.
    for (FT_Face face : faces)
      if (face) FT_Done_Face(face);
    FT_Done_FreeType(library);
  }
  std::printf("resident memory at the end          %ld KiB\n", resident_kib());
  return 0;
}
