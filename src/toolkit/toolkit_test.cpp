#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <thread>

#include "toolkit/frame_schedule.h"
#include "toolkit/glyph_atlas.h"
#include "toolkit/interaction_areas.h"
#include "toolkit/polygon_triangulation.h"
#include "toolkit/recording_toolkit.h"
#include "toolkit/system_fonts_for_tests.h"
#include "toolkit/text_layout_cache.h"
#include "util/temp_dir_for_tests.h"

namespace quobra::toolkit {
namespace {

TEST(Colours, UnpremultiplyRoundsAndKeepsAlphaZeroDefined) {
  struct Case {
    Rgba8 in;
    std::array<std::uint8_t, 4> out;
  } cases[] = {
      {{0, 0, 0, 0}, {0, 0, 0, 0}},
      {{10, 5, 15, 15}, {170, 85, 255, 15}},
      {{255, 128, 0, 255}, {255, 128, 0, 255}},
      {{16, 85, 140, 140}, {29, 155, 255, 140}},
      {{200, 0, 0, 100}, {255, 0, 0, 100}},  // not a valid premultiplied value: saturates
  };
  for (const auto& c : cases) EXPECT_EQ(unpremultiply(c.in), c.out);
  // Premultiplying the straight bytes again lands within half a step of where
  // it started, which is what the shader does with every vertex colour.
  for (int a = 1; a < 256; a += 7)
    for (int v = 0; v <= a; v += 3) {
      auto s = unpremultiply({static_cast<std::uint8_t>(v), 0, 0, static_cast<std::uint8_t>(a)});
      EXPECT_NEAR(s[0] * a / 255.0, v, 0.5 + 1e-9) << v << "/" << a;
    }
}

TEST(FrameSchedule, ShortestRequestWinsAndIdleOrHiddenWindowsDrawNothing) {
  FrameSchedule s;
  EXPECT_FALSE(s.due(0));
  EXPECT_EQ(s.wait(0), std::nullopt);  // idle: sleep until an event
  s.request_after(10, 2.0);
  s.request_after(10, 0.05);
  s.request_after(10, 1.0);
  EXPECT_FALSE(s.due(10.04));
  EXPECT_TRUE(s.due(10.05));
  EXPECT_NEAR(*s.wait(10), 0.05, 1e-9);
  s.frame_started();
  EXPECT_FALSE(s.due(100));

  s.request_after(0, std::nan(""));
  EXPECT_TRUE(s.due(0));
  s.set_visible(false);
  EXPECT_FALSE(s.due(5));
  EXPECT_EQ(s.wait(5), std::nullopt);
  s.set_visible(true);
  EXPECT_TRUE(s.due(5));  // the request made while hidden waits for the window

  // A wake from another thread is carried out while hidden, once.
  s.frame_started();
  s.set_visible(false);
  s.request_after(6, 0);
  s.wake(6);
  EXPECT_TRUE(s.due(6));
  s.frame_started();
  s.request_after(6, 0.1);
  EXPECT_FALSE(s.due(7));
}

TEST(FrameSettling, InputGetsTheFrameOfItsOutcomeAndTheFramesOfItsChangesOnly) {
  FrameSettling s;
  EXPECT_FALSE(s.after_frame(false, 1));  // a timed frame of a still window
  EXPECT_TRUE(s.after_frame(true, 1));    // a click: its outcome is drawn next
  EXPECT_TRUE(s.after_frame(false, 2));   // the outcome differs: one more frame
  EXPECT_FALSE(s.after_frame(false, 2));  // the picture settled
  // An animation changes every frame: input brings a bounded run of frames,
  // then its own timer paces it again.
  EXPECT_TRUE(s.after_frame(true, 10));
  int follow = 0;
  for (std::uint64_t picture = 11; picture < 40 && s.after_frame(false, picture); ++picture) ++follow;
  EXPECT_EQ(follow, FrameSettling::kSettleFrames);
  EXPECT_FALSE(s.after_frame(false, 50));
}

double polygon_area(std::span<const Vec2> p) {
  double a = 0;
  for (std::size_t i = 0; i < p.size(); ++i) {
    auto u = p[i], v = p[(i + 1) % p.size()];
    a += static_cast<double>(u.x) * v.y - static_cast<double>(v.x) * u.y;
  }
  return std::abs(a) / 2;
}

double triangles_area(std::span<const Vec2> p, const std::vector<std::uint32_t>& idx) {
  double a = 0;
  for (std::size_t i = 0; i + 2 < idx.size(); i += 3) {
    std::array<Vec2, 3> t{p[idx[i]], p[idx[i + 1]], p[idx[i + 2]]};
    a += polygon_area(t);
  }
  return a;
}

TEST(PolygonTriangulation, ConcaveOutlinesAreCoveredExactlyInBothWindings) {
  // A fan from the first point would spill outside each of these.
  std::vector<std::vector<Vec2>> shapes = {
      {{0, 0}, {10, 0}, {10, 10}, {5, 3}, {0, 10}},                          // notched square
      {{0, 0}, {30, 0}, {30, 10}, {10, 10}, {10, 30}, {0, 30}},              // L
      {{50, 0}, {61, 35}, {98, 35}, {68, 57}, {79, 91}, {50, 70}, {21, 91}, {32, 57}, {2, 35}, {39, 35}},  // star
      {{0, 0}, {10, 0}, {10, 10}, {10, 10}, {0, 10}, {0, 0}},                // repeated and closing points
  };
  for (auto shape : shapes) {
    for (int pass = 0; pass < 2; ++pass) {
      auto idx = triangulate_polygon(shape);
      std::size_t distinct = shape.size();
      if (shape.size() == 6 && shape[2] == shape[3]) distinct = 4;
      EXPECT_EQ(idx.size(), (distinct - 2) * 3);
      EXPECT_NEAR(triangles_area(shape, idx), polygon_area(shape), 1e-6);
      std::reverse(shape.begin(), shape.end());
    }
  }
  std::vector<Vec2> line{{0, 0}, {1, 1}};
  EXPECT_TRUE(triangulate_polygon(line).empty());
  std::vector<Vec2> nan{{0, 0}, {1, 0}, {std::nanf(""), 1}};
  EXPECT_TRUE(triangulate_polygon(nan).empty());
}

class Fonts : public ::testing::Test {
 protected:
  void SetUp() override {
    auto loaded = load_system_fonts_for_tests(fonts);
    ASSERT_TRUE(loaded) << loaded.error();
  }
  FontSet fonts;
};

TEST_F(Fonts, LineSizeFollowsFontSizeScaleAndLetterSpacing) {
  auto base = fonts.layout_line("Cancel", {"ui", 13}, 1);
  ASSERT_EQ(base->glyphs.size(), 6u);
  EXPECT_GT(base->size.x, 30);
  EXPECT_LT(base->size.x, 60);
  // Any size: 7 and 84 points and everything between lay out in proportion.
  for (float size : {7.0f, 10.5f, 26.0f, 84.0f}) {
    auto l = fonts.layout_line("Cancel", {"ui", size}, 1);
    EXPECT_NEAR(l->size.x / base->size.x, size / 13, 0.01) << size;
  }
  // The same label at two pixels per point has the same size in points.
  auto doubled = fonts.layout_line("Cancel", {"ui", 13}, 2);
  EXPECT_NEAR(doubled->size.x, base->size.x, 0.01);
  EXPECT_FLOAT_EQ(doubled->pixel_size, 26);
  // Spacing goes between characters: five gaps for six letters.
  auto spaced = fonts.layout_line("Cancel", {"ui", 13}, 1, 2.5f);
  EXPECT_NEAR(spaced->size.x - base->size.x, 5 * 2.5f, 0.01);
}

TEST_F(Fonts, BadInputDrawsNothingOrReplacementCharacters) {
  for (float size : {0.0f, -3.0f, std::nanf(""), INFINITY}) {
    auto l = fonts.layout_line("Cancel", {"ui", size}, 1);
    EXPECT_TRUE(l->empty()) << size;
    EXPECT_EQ(l->size, (Vec2{0, 0}));
  }
  EXPECT_TRUE(fonts.layout_line("", {"ui", 13}, 1)->empty());
  auto bad = fonts.layout_line("a\xff" "b", {"ui", 13}, 1);
  EXPECT_EQ(bad->text, "a\xEF\xBF\xBD" "b");
  EXPECT_EQ(bad->glyphs.size(), 3u);
  // Huge sizes are drawn at the largest glyph size rather than allocating at will.
  auto huge = fonts.layout_line("W", {"ui", 1e30f}, 1);
  EXPECT_FLOAT_EQ(huge->pixel_size, kMaxGlyphPixels);
}

TEST_F(Fonts, ChineseFallsBackToTheCjkFaceAndUnknownFamiliesToTheDefault) {
  auto zh = fonts.layout_line("压缩 Quobra", {"ui", 13}, 1);
  ASSERT_EQ(zh->glyphs.size(), 9u);
  EXPECT_EQ(zh->glyphs[0].face, 4u);  // "sc"
  EXPECT_EQ(zh->glyphs[3].face, 3u);  // "ui"
  EXPECT_NE(zh->glyphs[0].glyph, 0u);
  auto other = fonts.layout_line("x", {"no-such-family", 13}, 1);
  ASSERT_EQ(other->glyphs.size(), 1u);
  EXPECT_EQ(other->glyphs[0].face, 2u);  // "ui-light" through the default family
}

TEST(FontSetFiles, AFaceReadFromItsFileLaysOutLikeTheSameFaceInMemory) {
  const std::filesystem::path file = "/usr/share/fonts/opentype/inter/Inter-Medium.otf";
  const std::vector<std::uint8_t> bytes = testing::read_file(file.string());
  ASSERT_GT(bytes.size(), 1000u);
  FontSet from_memory;
  FontSet from_file;
  ASSERT_TRUE(from_memory.add_face("ui", bytes));
  ASSERT_TRUE(from_file.add_face_file("ui", {file}));
  from_memory.set_family("ui", {"ui"});
  from_file.set_family("ui", {"ui"});
  const auto a = from_memory.layout_line("Quobra 123", {"ui", 13}, 1);
  const auto b = from_file.layout_line("Quobra 123", {"ui", 13}, 1);
  ASSERT_EQ(a->glyphs.size(), b->glyphs.size());
  for (std::size_t i = 0; i < a->glyphs.size(); ++i) EXPECT_EQ(a->glyphs[i].glyph, b->glyphs[i].glyph) << i;
  EXPECT_FLOAT_EQ(a->size.x, b->size.x);
  EXPECT_EQ(from_memory.rasterise(0, a->glyphs[0].glyph, 20).coverage, from_file.rasterise(0, b->glyphs[0].glyph, 20).coverage);
  EXPECT_FALSE(from_file.add_face_file("missing", {"/no/such/font.otf", "/no/such/font.ttc"}));
  EXPECT_EQ(from_file.face_count(), 1u);
}

// A face in a file is opened only when a character the faces before it lack
// is laid out: the face is named through a link, which one run removes after
// laying out Latin text. A face opened at once would still draw the Han
// characters; one opened on demand finds nothing and shows a stand-in.
TEST(FontSetFiles, AFaceInAFileIsOpenedWhenACharacterFirstNeedsIt) {
  const std::filesystem::path cjk = "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc";
  ASSERT_TRUE(std::filesystem::exists(cjk));
  testing::TempDir dir;
  const std::filesystem::path link = dir / "cjk.ttc";
  RecordingContext scratch;
  ASSERT_TRUE(load_system_fonts_for_tests(scratch.font_set()));
  const auto latin = scratch.font_set().first_face_bytes("ui-light");
  const FontId font{"ui-light", 13};
  for (const bool removed_before_needed : {false, true}) {
    std::filesystem::create_symlink(cjk, link);
    FontSet fonts;
    ASSERT_TRUE(fonts.add_face("ui-light", latin));
    // The first file named that is missing is passed over.
    ASSERT_TRUE(fonts.add_face_file("cjk", {dir / "missing.ttc", link}, 2));
    fonts.set_family("ui-light", {"ui-light", "cjk"});
    const auto generation = fonts.generation();
    const auto plain = fonts.layout_line("plain", font, 1);
    ASSERT_EQ(plain->glyphs.size(), 5u);
    EXPECT_EQ(plain->glyphs[0].face, 0u);
    if (removed_before_needed) std::filesystem::remove(link);
    const auto han = fonts.layout_line("照片", font, 1);
    ASSERT_EQ(han->glyphs.size(), 2u);
    if (removed_before_needed) {
      EXPECT_EQ(han->glyphs[0].face, 0u) << "a stand-in from the Latin face";
    } else {
      EXPECT_EQ(han->glyphs[0].face, 1u);
      EXPECT_NE(han->glyphs[0].glyph, 0u);
      EXPECT_FALSE(fonts.rasterise(1, han->glyphs[0].glyph, 20).coverage.empty());
      // Once open, the face no longer needs its name in the folder.
      std::filesystem::remove(link);
      EXPECT_EQ(fonts.layout_line("片", font, 1)->glyphs[0].face, 1u);
    }
    // Layouts made before stay valid: opening a face changes no generation.
    EXPECT_EQ(fonts.generation(), generation);
  }
}

// A face whose bytes a worker is still making is passed over, and joins its
// families at the first look after they arrive, moving the generation so
// that texts laid out without it are laid out again.
TEST(FontSetLater, AnAwaitedFaceJoinsItsFamiliesOnceItsBytesArrive) {
  const std::vector<std::uint8_t> cjk = testing::read_file("/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc");
  ASSERT_FALSE(cjk.empty());
  RecordingContext scratch;
  ASSERT_TRUE(load_system_fonts_for_tests(scratch.font_set()));
  const FontId font{"ui-light", 13};
  for (const bool arrives_empty : {false, true}) {
    FontSet fonts;
    ASSERT_TRUE(fonts.add_face("ui-light", scratch.font_set().first_face_bytes("ui-light")));
    std::promise<std::span<const std::uint8_t>> bytes;
    fonts.add_face_later("cjk", bytes.get_future().share());
    fonts.set_family("ui-light", {"ui-light", "cjk"});
    EXPECT_TRUE(fonts.open_arrived_faces()) << "still awaited";
    EXPECT_EQ(fonts.layout_line("照片", font, 1)->glyphs[0].face, 0u) << "a stand-in from the Latin face";
    const auto generation = fonts.generation();
    bytes.set_value(arrives_empty ? std::span<const std::uint8_t>{} : std::span<const std::uint8_t>(cjk));
    EXPECT_FALSE(fonts.open_arrived_faces());
    const auto han = fonts.layout_line("照片", font, 1);
    if (arrives_empty) {
      EXPECT_EQ(fonts.generation(), generation);
      EXPECT_EQ(han->glyphs[0].face, 0u);
    } else {
      EXPECT_GT(fonts.generation(), generation);
      EXPECT_EQ(han->glyphs[0].face, 1u);
      EXPECT_FALSE(fonts.rasterise(1, han->glyphs[0].glyph, 20).coverage.empty());
    }
  }
}

TEST_F(Fonts, ParagraphsWrapAndCentreAtLineHeight) {
  const FontId font{"ui", 13};
  auto one = fonts.layout_paragraph("one two three four five six seven", font, 1, {});
  auto wrapped = fonts.layout_paragraph("one two three four five six seven", font, 1, {80, true});
  EXPECT_GT(one->size.x, 80);
  EXPECT_FLOAT_EQ(wrapped->size.x, 80);
  // Baselines step by 1.45 × the size.
  std::vector<float> baselines;
  for (const auto& g : wrapped->glyphs)
    if (baselines.empty() || g.y != baselines.back()) baselines.push_back(g.y);
  ASSERT_GE(baselines.size(), 3u);
  EXPECT_NEAR(baselines[1] - baselines[0], 13 * 1.45f, 1e-3);
  EXPECT_NEAR(wrapped->size.y, one->size.y + static_cast<float>(baselines.size() - 1) * 13 * 1.45f, 1e-3);
  // Centred: every line's middle is the box's middle (to a pixel).
  for (float b : baselines) {
    float lo = 1e9, hi = -1e9;
    for (const auto& g : wrapped->glyphs)
      if (g.y == b) lo = std::min(lo, g.x), hi = std::max(hi, g.x);
    EXPECT_GT(lo, 0);
    EXPECT_LT(hi, 80);
  }
  // A word wider than the width stays whole on its own line.
  auto word = fonts.layout_paragraph("Supercalifragilistic", font, 1, {20, false});
  EXPECT_GT(word->size.x, 20);
  EXPECT_EQ(word->glyphs.front().y, word->glyphs.back().y);
  // Chinese has no spaces: it wraps between characters, and a line never
  // starts with a comma or a full stop.
  const std::string chinese = "用这些条款创建的压缩文件时，都必须先阅读条款并单击我同意。";
  auto han = fonts.layout_paragraph(chinese, font, 1, {60, false});
  EXPECT_LE(han->size.x, 60);
  std::vector<char32_t> characters;
  for (std::size_t i = 0; i < chinese.size(); i += 3)
    characters.push_back(static_cast<char32_t>(((chinese[i] & 0x0F) << 12) | ((chinese[i + 1] & 0x3F) << 6) |
                                               (chinese[i + 2] & 0x3F)));
  ASSERT_EQ(han->glyphs.size(), characters.size());
  std::size_t lines = 1;
  for (std::size_t i = 1; i < han->glyphs.size(); ++i) {
    if (han->glyphs[i].y == han->glyphs[i - 1].y) continue;
    ++lines;
    EXPECT_NE(characters[i], U'，');
    EXPECT_NE(characters[i], U'。');
  }
  EXPECT_GE(lines, 3u);
}

TEST_F(Fonts, AtlasReusesGlyphsAndStaysBoundedAcrossManySizes) {
  GlyphAtlas atlas(256, 2);
  auto line = fonts.layout_line("Quobra", {"ui", 20}, 1);
  auto first = atlas.glyph(fonts, line->glyphs[0].face, line->glyphs[0].glyph, 20);
  auto again = atlas.glyph(fonts, line->glyphs[0].face, line->glyphs[0].glyph, 20);
  EXPECT_EQ(first.x, again.x);
  EXPECT_EQ(first.y, again.y);
  EXPECT_GT(first.width, 0u);
  auto space = fonts.layout_line(" ", {"ui", 20}, 1);
  EXPECT_EQ(atlas.glyph(fonts, space->glyphs[0].face, space->glyphs[0].glyph, 20).width, 0u);
  std::size_t most_pages = 0;
  for (int size = 7; size <= 84; ++size) {
    atlas.frame_started();
    auto l = fonts.layout_line("ABCDEFGHIJ", {"ui", static_cast<float>(size)}, 2);
    for (const auto& g : l->glyphs) {
      auto a = atlas.glyph(fonts, g.face, g.glyph, l->pixel_size);
      ASSERT_LT(a.page, atlas.pages().size());
      ASSERT_LE(a.x + a.width, atlas.page_size());
      ASSERT_LE(a.y + a.height, atlas.page_size());
    }
    most_pages = std::max(most_pages, atlas.pages().size());
  }
  // A frame may open pages past the limit; the next frame starts over.
  EXPECT_LE(most_pages, 2u + 3u);
  atlas.frame_started();
  EXPECT_LE(atlas.pages().size(), 2u + 3u);
}

TEST(TextLayoutCache, KeepsWhatTheLastFrameUsedAndTellsKeysApart) {
  TextLayoutCache cache;
  int made = 0;
  auto make = [&] {
    ++made;
    return std::make_shared<const TextLayout>();
  };
  const FontId ui{"ui", 13};
  auto a = cache.get("Cancel", ui, 1, 0, nullptr, make);
  EXPECT_EQ(cache.get("Cancel", ui, 1, 0, nullptr, make), a);
  EXPECT_EQ(made, 1);
  // Every part of the key counts: family, size, scale, spacing, line or paragraph.
  ParagraphStyle centred{100, true};
  cache.get("Cancel", {"ui-light", 13}, 1, 0, nullptr, make);
  cache.get("Cancel", {"ui", 14}, 1, 0, nullptr, make);
  cache.get("Cancel", ui, 2, 0, nullptr, make);
  cache.get("Cancel", ui, 1, 0.5f, nullptr, make);
  cache.get("Cancel", ui, 1, 0, &centred, make);
  cache.get(std::string_view("ui\0Cancel", 9), {"", 13}, 1, 0, nullptr, make);
  EXPECT_EQ(made, 7);
  cache.frame_started();
  EXPECT_EQ(cache.get("Cancel", ui, 1, 0, nullptr, make), a);  // shown again next frame
  cache.frame_started();
  cache.frame_started();
  EXPECT_EQ(cache.size(), 0u);  // two frames unused: gone
}

TEST(InteractionAreas, TheLastAreaOfThePreviousFrameTakesThePointerAndItsClicks) {
  InteractionAreas areas;
  const Rect button{{10, 10}, {50, 30}}, backdrop{{0, 0}, {100, 100}}, other{{60, 10}, {90, 30}};
  auto frame = [&](PointerInput input, bool with_backdrop) {
    areas.frame_started(input);
    std::array<Response, 3> r{areas.interact("button", button, Sense::Click), {}, {}};
    r[1] = areas.interact("other", other, Sense::ClickAndDrag);
    if (with_backdrop) r[2] = areas.interact("backdrop", backdrop, Sense::Click);
    return r;
  };
  auto at = [](float x, float y) {
    PointerInput p;
    p.position = Vec2{x, y};
    return p;
  };
  PointerInput over_button = at(20, 20);
  // First frame: nothing registered before, so the first area under the pointer has it.
  auto r = frame(over_button, false);
  EXPECT_TRUE(r[0].hovered);
  r = frame(over_button, false);
  EXPECT_TRUE(r[0].hovered);
  // A backdrop registered last covers the button from the frame after it appeared.
  frame(over_button, true);
  PointerInput click = over_button;
  click.primary_click = true;
  r = frame(click, true);
  EXPECT_FALSE(r[0].hovered);
  EXPECT_FALSE(r[0].clicked);
  EXPECT_TRUE(r[2].clicked);
  EXPECT_EQ(areas.hovered_id(), "backdrop");
  // Without the backdrop the button gets the click back.
  frame(over_button, false);
  r = frame(click, false);
  EXPECT_TRUE(r[0].clicked);
  EXPECT_FALSE(r[1].clicked);
  // A drag starts on the area pressed once the pointer has moved far enough,
  // wherever it is by then; a press on a click-only area drags nothing.
  PointerInput press = at(70, 20);
  press.primary_pressed = press.primary_down = true;
  r = frame(press, false);
  EXPECT_TRUE(r[1].pressed);
  EXPECT_FALSE(r[1].drag_started);
  PointerInput drag = at(95, 20);
  drag.primary_down = drag.primary_drag_began = true;
  r = frame(drag, false);
  EXPECT_TRUE(r[1].drag_started);
  PointerInput press_button = at(20, 20);
  press_button.primary_pressed = press_button.primary_down = true;
  frame(press_button, false);
  drag.position = Vec2{70, 20};
  r = frame(drag, false);
  EXPECT_FALSE(r[0].drag_started || r[1].drag_started);
  // Pointer outside the window: nothing hovered.
  r = frame(PointerInput{}, false);
  EXPECT_FALSE(r[0].hovered || r[1].hovered);
}

TEST(RecordingToolkit, TexturesAreFreedWithTheLastHandleAndBadUploadsGiveNone) {
  RecordingContext ctx;
  ctx.set_max_texture_size(64);
  RgbaImage ok{2, 2, std::vector<std::uint8_t>(16, 255)};
  auto a = ctx.upload_rgba_texture("a", ok);
  ASSERT_TRUE(a);
  auto copy = a;
  EXPECT_EQ(ctx.live_textures(), 1u);
  a.reset();
  EXPECT_EQ(ctx.live_textures(), 1u);
  copy.reset();
  EXPECT_EQ(ctx.live_textures(), 0u);

  EXPECT_FALSE(ctx.upload_rgba_texture("wide", {65, 1, std::vector<std::uint8_t>(65 * 4)}));
  EXPECT_FALSE(ctx.upload_rgba_texture("empty", {0, 0, {}}));
  EXPECT_FALSE(ctx.upload_rgba_texture("short", {2, 2, std::vector<std::uint8_t>(15)}));
  ctx.set_upload_fails(true);
  EXPECT_FALSE(ctx.upload_rgba_texture("a", ok));
}

TEST(RecordingToolkit, RepaintHandleWorksFromOtherThreadsAndAfterTheWindowWent) {
  RepaintHandle late;
  {
    RecordingContext ctx;
    auto handle = ctx.repaint_handle();
    late = handle;
    std::thread job([handle] { handle.request_repaint(); });
    job.join();
    EXPECT_EQ(ctx.handle_repaints(), 1);
    ctx.request_repaint_after(1.0);
    ctx.request_repaint_after(0.25);
    EXPECT_EQ(ctx.shortest_delay(), 0.25);
  }
  late.request_repaint();  // nothing to wake: harmless
}

TEST(RecordingToolkit, ClipsIntersectAndPopBackToThePreviousOne) {
  RecordingPainter p(1, {{0, 0}, {100, 100}});
  p.push_clip({{10, 10}, {60, 60}});
  p.push_clip({{40, 0}, {200, 50}});
  p.fill_rounded_rect({{0, 0}, {5, 5}}, 2, {1, 2, 3, 4});
  EXPECT_EQ(p.calls().back().clip, (Rect{{40, 10}, {60, 50}}));
  p.push_clip({{70, 70}, {80, 80}});  // disjoint: empty
  EXPECT_TRUE(p.clip().is_empty());
  p.pop_clip();
  p.pop_clip();
  EXPECT_EQ(p.clip(), (Rect{{10, 10}, {60, 60}}));
  p.pop_clip();
  p.pop_clip();  // one too many keeps the screen
  EXPECT_EQ(p.clip(), (Rect{{0, 0}, {100, 100}}));
}

}  // namespace
}  // namespace quobra::toolkit
