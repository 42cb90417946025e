// The painters: the table, determinism, the goldens, full coverage of any
// canvas, and the checks of single scenes that need no golden.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>

#include <fmt/core.h>

#include "skin_scenes/america_scene.h"
#include "skin_scenes/cs_scene.h"
#include "skin_scenes/home_computer_scenes.h"
#include "skin_scenes/pattaya_scene.h"
#include "skin_scenes/scene_backdrop.h"
#include "skin_scenes/scene_image_file.h"
#include "skin_scenes/scene_painters.h"
#include "skin_scenes/scene_rng.h"

namespace quobra::scenes {
namespace {

namespace fs = std::filesystem;

const fs::path kGoldenDir = fs::path(QUOBRA_SOURCE_DIR) / "src/skin_scenes/goldens";

SceneCanvas painted(std::string_view id, std::size_t w, std::size_t h) {
  SceneCanvas canvas(w, h);
  const ScenePainter painter = find_scene_painter(id);
  EXPECT_NE(painter, nullptr) << id;
  if (painter != nullptr) painter(canvas);
  return canvas;
}

bool same_bytes(const SceneCanvas& a, const SceneCanvas& b) {
  return a.pixels.size() == b.pixels.size() &&
         std::memcmp(a.pixels.data(), b.pixels.data(), a.pixels.size() * sizeof(ScenePixel)) == 0;
}

TEST(PainterTable, KnownIdsOnlyByteForByte) {
  const std::vector<std::string_view> want = {
      "cs",  "lightning",    "rockies",     "moon",    "america", "pattaya", "burgers", "sushi",
      "amiga", "msx", "colecovision", "zx-spectrum", "catlife", "doglife", "mario",   "chess"};
  ASSERT_EQ(std::vector<std::string_view>(scene_ids().begin(), scene_ids().end()), want);
  for (std::string_view id : want) EXPECT_NE(find_scene_painter(id), nullptr) << id;
  EXPECT_EQ(find_scene_painter("cs"), &paint_cs_scene);
  EXPECT_EQ(find_scene_painter("zx-spectrum"), &paint_zx_spectrum_scene);
  const std::string_view others[] = {"", "CS", "cs ", "chess\n", "default", "zx_spectrum", std::string_view("cs\0", 3)};
  for (std::string_view id : others) {
    EXPECT_EQ(find_scene_painter(id), nullptr) << id;
  }
}

// A scene is given up at once when its watched flag is set before it
// starts, and partway when it is set by another thread while it paints; a
// flag no longer watched stops nothing, and the painting after a given-up
// one is whole (the thread's mask buffers are left sound).
TEST(Painters, AWatchedStopFlagGivesTheSceneUpAndTheNextPaintingIsWhole) {
  for (std::string_view id : scene_ids()) {
    std::atomic<bool> stop = true;
    SceneCanvas given_up(97, 61);
    {
      const ScenePaintStop watch(stop);
      EXPECT_FALSE(paint_scene(find_scene_painter(id), given_up)) << id;
    }
    SceneCanvas after(97, 61);
    EXPECT_TRUE(paint_scene(find_scene_painter(id), after)) << id;
    EXPECT_TRUE(same_bytes(after, painted(id, 97, 61))) << id;
  }
  std::atomic<bool> stop = false;
  std::atomic<bool> finished = false;
  bool whole = true;
  std::thread painter([&] {
    const ScenePaintStop watch(stop);
    SceneCanvas canvas(1400, 900);
    whole = paint_scene(find_scene_painter("moon"), canvas);
    finished = true;
  });
  // The largest moon takes far longer than this wait in any build.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  const bool finished_early = finished.load();
  stop = true;
  painter.join();
  if (!finished_early) EXPECT_FALSE(whole);
}

TEST(Painters, PaintingTwiceGivesIdenticalBytes) {
  for (std::string_view id : scene_ids()) {
    EXPECT_TRUE(same_bytes(painted(id, 97, 61), painted(id, 97, 61))) << id;
  }
}

// Every painter writes every pixel and leaves nothing outside 0 ... 1, at
// any size the renderer may ask for: a canvas full of NaN shows any pixel
// that was skipped. A handful of sizes keeps this short under the sanitizers.
TEST(Painters, EveryPixelEndsInRangeOnCanvasesPrefilledWithNan) {
  std::vector<std::pair<std::size_t, std::size_t>> sizes = {{1, 1}, {1, 1400}, {1400, 1}, {2, 3}};
  SceneRng rng(2026);
  while (sizes.size() < 6) {
    const std::size_t w = 1 + rng.next_u64() % 1400;
    const std::size_t h = 1 + rng.next_u64() % 1400;
    if (w * h <= 80000) sizes.emplace_back(w, h);
  }
  const float nan = std::numeric_limits<float>::quiet_NaN();
  for (const auto& [w, h] : sizes) {
    for (std::string_view id : scene_ids()) {
      SceneCanvas canvas(w, h);
      for (ScenePixel& p : canvas.pixels) p = {nan, nan, nan};
      find_scene_painter(id)(canvas);
      std::size_t bad = 0;
      for (const ScenePixel& p : canvas.pixels) {
        for (float v : {p.r, p.g, p.b}) bad += !(v >= 0.0f && v <= 1.0f);
      }
      EXPECT_EQ(bad, 0u) << id << " at " << w << " x " << h;
    }
  }
}

// ---- goldens ----

struct GoldenSize {
  std::size_t w, h;
  bool picture;  // a PNG is kept; otherwise only the hash
};
constexpr GoldenSize kGoldenSizes[] = {{200, 130, true}, {97, 61, true}, {1400, 900, false}};

std::string golden_key(std::string_view id, std::size_t w, std::size_t h) { return fmt::format("{} {}x{}", id, w, h); }

std::map<std::string, std::uint64_t> read_hashes() {
  std::map<std::string, std::uint64_t> hashes;
  std::ifstream in(kGoldenDir / "hashes.txt");
  std::string id, size, hash;
  while (in >> id >> size >> hash) hashes[id + " " + size] = std::stoull(hash, nullptr, 16);
  return hashes;
}

// Share of 8-bit channel values more than 2/255 off the golden.
double share_off(const std::vector<std::uint8_t>& got, const std::vector<std::uint8_t>& want) {
  std::size_t off = 0;
  for (std::size_t i = 0; i < got.size(); ++i) off += std::abs(int(got[i]) - int(want[i])) > 2;
  return static_cast<double>(off) / static_cast<double>(got.size());
}

// QUOBRA_UPDATE_SCENE_GOLDENS=1 rewrites the pictures and the hash list
// (from the GCC release build only: that is where the hashes hold).
TEST(Painters, MatchTheirGoldens) {
  const bool update = std::getenv("QUOBRA_UPDATE_SCENE_GOLDENS") != nullptr;
  const auto hashes = read_hashes();
  std::ostringstream new_hashes;
  for (std::string_view id : scene_ids()) {
    for (const GoldenSize& size : kGoldenSizes) {
      // The large size has only a hash, which holds in the exact build only.
      if (!size.picture && !QUOBRA_SCENES_EXACT && !update) continue;
      const SceneCanvas canvas = painted(id, size.w, size.h);
      const std::string key = golden_key(id, size.w, size.h);
      const fs::path png = kGoldenDir / fmt::format("{}-{}x{}.png", id, size.w, size.h);
      if (update) {
        new_hashes << key << ' ' << fmt::format("{:016x}", canvas_hash(canvas)) << '\n';
        if (size.picture) {
          ASSERT_FALSE(write_png(canvas, png).has_value()) << png;
        }
        continue;
      }
      if (QUOBRA_SCENES_EXACT) {
        const auto found = hashes.find(key);
        if (found == hashes.end()) {
          ADD_FAILURE() << "no hash for " << key;
        } else {
          EXPECT_EQ(fmt::format("{:016x}", canvas_hash(canvas)), fmt::format("{:016x}", found->second)) << key;
        }
      }
      if (size.picture) {
        const auto golden = read_png_rgb8(png);
        if (!golden || golden->width != size.w || golden->height != size.h) {
          ADD_FAILURE() << "no golden picture " << png;
        } else {
          EXPECT_LE(share_off(canvas_rgb8(canvas), golden->rgb), 0.002) << key;
        }
      }
    }
  }
  if (update) {
    std::ofstream out(kGoldenDir / "hashes.txt", std::ios::trunc);
    out << new_hashes.str();
  }
}

// ---- single scenes ----

TEST(CsScene, StainCandidatesTakeTwoDrawsOrTen) {
  SceneRng rng(21);
  SceneRng counter(21);
  std::size_t skipped = 0;
  std::size_t drawn = 0;
  for (int k = 0; k < 26; ++k) {
    const bool stain = next_cs_stain(rng).has_value();
    int draws = 0;
    while (counter.state() != rng.state() && draws < 20) {
      counter.next_f32();
      ++draws;
    }
    EXPECT_EQ(draws, stain ? 10 : 2) << k;
    if (stain) {
      ++drawn;
    } else {
      ++skipped;
    }
  }
  // Seed 21 gives both kinds, and the same ones at every canvas size, since
  // no draw depends on the size.
  EXPECT_GT(skipped, 0u);
  EXPECT_GT(drawn, 0u);
}

TEST(AmericaScene, EighteenSmallStarsUpToTheLastColumn) {
  const auto centres = america_small_star_centres();
  ASSERT_EQ(centres.size(), 18u);
  EXPECT_EQ(centres[16].x, 0.86f);  // column 4, row 0
  EXPECT_EQ(centres[16].y, 0.12f);
  for (const ScenePoint& c : centres) EXPECT_LE(c.x, 0.86f);
  // In the picture: a white star at (0.86, 0.12), none at (0.95, 0.205).
  const SceneCanvas canvas = painted("america", 400, 300);
  const ScenePixel star = canvas.pixels[36 * 400 + 344];
  const ScenePixel empty = canvas.pixels[61 * 400 + 380];
  EXPECT_GT(star.r, 0.7f);
  EXPECT_LT(empty.r, 0.2f);
}

TEST(PattayaScene, SignsShowThreeLetters) {
  const auto texts = pattaya_sign_texts();
  EXPECT_EQ(texts[0], "HOT");
  EXPECT_EQ(texts[1], "BAR");
  EXPECT_EQ(texts[2], "CLU");
}

TEST(MsxScene, BarEnds) {
  const float want[] = {0.32f, 0.516f, 0.39f, 0.586f, 0.46f, 0.334f, 0.53f};
  for (int i = 0; i < 7; ++i) EXPECT_NEAR(msx_bar_end(i), want[i], 1e-6f) << i;
}

TEST(ZxSpectrumScene, GridHasSeventyTwoRowsAndSixtyFourColumnsOfCells) {
  // 20 pixels a cell each way: the two pixels nearest each boundary are lines.
  const ValueField grid = zx_character_grid(1280, 1440);
  std::size_t full_rows = 0;
  for (std::size_t j = 0; j < grid.height; ++j) {
    bool full = true;
    for (std::size_t i = 0; i < grid.width && full; ++i) full = grid.at(i, j) == 1.0f;
    full_rows += full;
  }
  EXPECT_EQ(full_rows, 144u);
  std::size_t line_columns = 0;
  for (std::size_t i = 0; i < grid.width; ++i) line_columns += grid.at(i, 10) == 1.0f;
  EXPECT_EQ(line_columns, 128u);
  EXPECT_EQ(grid.at(10, 10), 0.0f);
}

TEST(MarioScene, SkyCornerIsGradientVignetteAndGrain) {
  const SceneCanvas canvas = painted("mario", 300, 200);
  SceneCanvas sky(300, 200);
  const GradientStop stops[] = {{0.0f, "#5C94FC"}, {0.55f, "#6FA6FF"}, {0.8f, "#8FC0FF"}, {1.0f, "#B7D8FF"}};
  fill_vertical_gradient(sky, stops);
  add_vignette(sky, 0.12f);
  add_grain(sky, 0.008f);
  for (std::size_t i : {std::size_t{0}, std::size_t{1}, std::size_t{300}, std::size_t{299}}) {
    EXPECT_EQ(canvas.pixels[i].r, sky.pixels[i].r) << i;
    EXPECT_EQ(canvas.pixels[i].b, sky.pixels[i].b) << i;
  }
}

TEST(MarioScene, FourthBlockBrickOverhangsOntoTheSky) {
  // Lower brick row of the fourth block, x 0.685 ... 0.71, past the block.
  const SceneCanvas canvas = painted("mario", 1000, 1000);
  const ScenePixel brick = canvas.pixels[734 * 1000 + 697];
  const ScenePixel sky = canvas.pixels[734 * 1000 + 716];
  EXPECT_GT(brick.r, 0.55f);
  EXPECT_LT(brick.b, 0.1f);
  EXPECT_GT(sky.b, 0.8f);
}

TEST(ChessScene, NearSquareZeroZeroIsLightAndColoursAlternate) {
  // Row 0 runs from y 0.335 to about 0.36; square 0 spans x 0.385 ... 0.414.
  const SceneCanvas canvas = painted("chess", 400, 400);
  auto lum = [&](float x, float y) {
    const ScenePixel& p = canvas.pixels[std::size_t(y * 400) * 400 + std::size_t(x * 400)];
    return p.r + p.g + p.b;
  };
  const float y0 = 0.347f;
  EXPECT_GT(lum(0.39f, y0), 1.5f);
  EXPECT_LT(lum(0.42f, y0), 0.9f);   // square 1
  EXPECT_GT(lum(0.452f, y0), 1.5f);  // square 2
}

}  // namespace
}  // namespace quobra::scenes
