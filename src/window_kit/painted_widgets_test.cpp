/*
 * Paints widgets and text blocks into a recording painter and checks the calls it kept: how many
 * of each kind, where they stand and which text they came from. The later tests feed the recording
 * context made-up frames for the close buttons, and drive PictureLoader from load through join to
 * update, where the finished picture is uploaded. The fixture gives each test its own settings
 * path, context and painter, but skins are installed for the whole process, so a test that changes
 * them has to put them back.
 */
#include "window_kit/painted_widgets.h"
#include "window_kit/text_block.h"

#include <gtest/gtest.h>
#include <png.h>

#include "settings/test_environment.h"
#include "sfx/ui_sounds.h"
#include "skin/skin_file.h"
#include "skin/skin_registry.h"
#include "toolkit/recording_toolkit.h"
#include "toolkit/system_fonts_for_tests.h"
#include "window_kit/picture_loader.h"

namespace quobra {
namespace {

using toolkit::PaintKind;
using toolkit::Rgba8;
using toolkit::Vec2;

class PaintedWidgets : public ::testing::Test {
 protected:
  void SetUp() override {
    env_.set("QUOBRA_GUI_SETTINGS", (folder_.path() / "settings.txt").string());
    env_.unset("QUOBRA_GUI_SKIN");
    SOUNDS_ENABLED = 0;
    ASSERT_TRUE(toolkit::load_system_fonts_for_tests(ctx.font_set()));
  }
  void TearDown() override { ctx.close(); }
  int count(PaintKind kind) const {
    return static_cast<int>(std::count_if(painter.calls().begin(), painter.calls().end(),
                                          [&](const auto& c) { return c.kind == kind; }));
  }
  // Only for plain labels: std::get throws when the layout holds shaped text.
  float plain_size(const LabelLayout& layout) const { return std::get<PlainLabel>(layout).layout->font.size; }
  testing_support::TempFolder folder_;
  testing_support::ScopedEnv env_;
  toolkit::RecordingContext ctx;
  toolkit::RecordingPainter painter;
};

TEST_F(PaintedWidgets, WideTitlesShrinkWithTheirSpacingButNotBelowSeven) {
  const std::string word = "ARCHIVE SETTINGS";
  LabelLayout fits = fit_label_to_width(ctx, word, {"ui", 20}, {255, 255, 255, 255}, 2, 420);
  EXPECT_EQ(plain_size(fits), 20) << "a title that fits keeps its size";
  // The measured width sets the limit below, so the expected sizes do not depend on which system
  // font was loaded.
  const float wide = std::get<PlainLabel>(fits).layout->size.x;
  // Half the width gives the factor 0.5, so size 20 becomes 10 and the spacing 2 becomes 1.
  LabelLayout shrunk = fit_label_to_width(ctx, word, {"ui", 20}, {255, 255, 255, 255}, 2, wide / 2);
  EXPECT_NEAR(plain_size(shrunk), 10, 0.01);
  // One point of slack, since text at half the size need not be exactly half as wide.
  EXPECT_LE(std::get<PlainLabel>(shrunk).layout->size.x, wide / 2 + 1);
  std::string long_title;
  // 40 × 17 = 680 characters, too many for 420 points even at the smallest size.
  for (int i = 0; i < 40; ++i) long_title += word + " ";
  LabelLayout floor = fit_label_to_width(ctx, long_title, {"ui", 20}, {255, 255, 255, 255}, 2, 420);
  EXPECT_EQ(plain_size(floor), 7);
  EXPECT_GT(std::get<PlainLabel>(floor).layout->size.x, 420) << "at 7 points it may still overflow";
}

TEST_F(PaintedWidgets, GlowCopiesFollowTheSkinsGlowStrength) {
  auto dull = skin::parse_skin_json(R"({"id": "dull", "name": "Dull", "vars": {"--glow": "transparent"}})");
  ASSERT_TRUE(dull) << dull.error();
  skin::install_skin(*dull);
  struct Case {
    std::optional<std::string_view> skin;
    Rgba8 glow;
    int texts;  // copies and the label
  };
  // 25 is two rings of 12 copies and the label itself; 1 is the label alone, when the skin or the
  // colour given leaves the glow no alpha.
  const Case cases[] = {
      {std::nullopt, {30, 60, 90, 120}, 25},
      {"dull", {30, 60, 90, 120}, 1},
      {"dull", {0, 0, 0, 120}, 25},  // black is not weakened
      {std::nullopt, {0, 0, 0, 0}, 1},
  };
  for (const auto& c : cases) {
    skin::preview_skin(c.skin);
    painter.clear();
    paint_glow_label(ctx, painter, "TITLE", {"display", 24}, {255, 255, 255, 255}, 250, 40, 3, c.glow);
    EXPECT_EQ(count(PaintKind::Text), c.texts) << (c.skin ? *c.skin : "default");
  }
  // Back to the default before the skin is forgotten, so that later tests find neither the preview
  // nor the skin.
  skin::preview_skin(std::nullopt);
  skin::forget_skin("dull");
}

TEST_F(PaintedWidgets, AnOverWideShapedWordIsOneCentredLine) {
  const std::string word = "\u0627\u0644\u0645\u0633\u062A\u0648\u062F\u0639\u0627\u062A";  // one Arabic word
  // The limit of 5 is narrower than the word, which still comes back whole, as a single line.
  EXPECT_EQ(wrap_text_block(word, 0, 14, 5).size(), 1u);
  EXPECT_EQ(wrap_text_block(word + "  " + word + " " + word, 0, 14, 5).size(), 3u) << "repeated spaces are skipped";
  EXPECT_EQ(wrap_text_block(word + " " + word, 0, 14, 10000).size(), 1u);
  // One line of a shaped script at 14 × 1.6 = 22.4 points. The width of 5 starts at 100, so its
  // middle, where the word must be centred, is 102.5.
  const float height = paint_paragraph(ctx, painter, word, {255, 255, 255, 255}, 100, 50, 5, 14);
  EXPECT_FLOAT_EQ(height, 14 * 1.6f);
  ASSERT_EQ(count(PaintKind::Image), 1);
  const auto& image = painter.calls().back();
  EXPECT_GT(image.rect.width(), 5) << "it overflows the width";
  EXPECT_NEAR(image.rect.centre().x, 102.5, 0.01) << "centred on the width";
  EXPECT_FLOAT_EQ(measure_paragraph_height(ctx, word, 5, 14), 14 * 1.6f);
}

// The shaped lines a block painted, top to bottom: the text each was shaped
// from and where it stands.
struct PaintedLine {
  std::string text;
  toolkit::Rect rect;
};
std::vector<PaintedLine> painted_lines(const toolkit::RecordingPainter& painter) {
  std::vector<PaintedLine> lines;
  // The name of a line's texture has seven characters before the text it was shaped from, which
  // substr takes off; a name shorter than that would make it throw.
  for (const auto& call : painter.calls())
    if (call.kind == PaintKind::Image && call.texture) lines.push_back({call.texture->name().substr(7), call.rect});
  return lines;
}

TEST_F(PaintedWidgets, BlocksKeepTheirParagraphsEachInItsOwnDirection) {
  const std::string ar1 = "الفقرة الأولى من الشروط.", ar2 = "الفقرة الثانية من الشروط.";
  const std::string hi1 = "शर्तों का पहला अनुच्छेद।", en = "Second paragraph of the terms.";
  // lines counts the empty lines, while right_aligned has an entry only for each line that is
  // painted: the first case has four of the one and two of the other.
  struct Case {
    const char* what;
    std::string text;
    std::vector<std::string> lines;  // "" for an empty line
    std::vector<bool> right_aligned;
  } cases[] = {
      {"Arabic, LF", ar1 + "\n\n" + ar2 + "\n", {ar1, "", ar2, ""}, {true, true}},
      {"Arabic, CR LF", ar1 + "\r\n" + ar2, {ar1, ar2}, {true, true}},
      {"Hindi then English", hi1 + "\n\n" + en, {hi1, "", en}, {false, false}},
      {"English then Arabic", en + "\n" + ar1, {en, ar1}, {false, true}},
      {"digits first, then Arabic", "2024: " + ar1, {"2024: " + ar1}, {true}},
  };
  const float left = 100, width = 300;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto lines = wrap_text_block(c.text, 0, 12.5f, width);
    ASSERT_EQ(lines.size(), c.lines.size());
    // Compares only which lines are empty; their number was checked above.
    for (std::size_t i = 0; i < lines.size(); ++i)
      EXPECT_EQ(lines[i].text.empty(), c.lines[i].empty()) << i;
    painter.clear();
    const float height = paint_text_block(ctx, painter, c.text, {"ui-light", 12.5f}, {255, 255, 255, 255}, left, 10, width);
    // Every line of the block has the height of shaped text, the English ones too: the four lines
    // of the first case make 4 × 12.5 × 1.6 = 80 points.
    EXPECT_FLOAT_EQ(height, static_cast<float>(c.lines.size()) * 12.5f * 1.6f) << "an empty line keeps its height";
    const auto painted = painted_lines(painter);
    ASSERT_EQ(painted.size(), c.right_aligned.size());
    for (std::size_t i = 0; i < painted.size(); ++i) {
      EXPECT_NE(painted[i].text.find('\n'), 0u);
      // A right-to-left paragraph must end at 100 + 300 = 400, a left-to-right one must start at
      // 100. A leading number does not decide the direction, as the last case shows.
      if (c.right_aligned[i])
        EXPECT_NEAR(painted[i].rect.max.x, left + width, 0.01) << i;
      else
        EXPECT_NEAR(painted[i].rect.min.x, left, 0.01) << i;
      // Neighbouring lines are at least 20 points apart, and more when an empty line stands
      // between them; the 0.01 allows for rounding.
      if (i > 0)
        EXPECT_GE(painted[i].rect.centre().y - painted[i - 1].rect.centre().y, 12.5f * 1.6f - 0.01f)
            << "lines stand below each other";
    }
  }
}

TEST_F(PaintedWidgets, AMixedStatementKeepsItsOrderOnEveryLine) {
  // Latin, Cyrillic, Han, Arabic and Hindi in one left-to-right paragraph,
  // wrapped narrow: each line reads in logical order, the Arabic word on its
  // own turned only within itself.
  const std::string text = "Terms Условия 条款 الشروط शर्तें end";
  const auto lines = wrap_text_block(text, 0, 12.5f, 90);
  ASSERT_GE(lines.size(), 3u);
  std::u32string shown;
  for (const BlockLine& line : lines) {
    EXPECT_EQ(line.direction, TextDirection::LeftToRight);
    // The space added stands for the one dropped at each break, so the joined text is the same
    // wherever the lines happen to break.
    shown += visual_order(line.text) + U" ";
  }
  // Only the letters of the Arabic word are in reverse; the words around it keep their order.
  EXPECT_EQ(shown, U"Terms Условия 条款 طورشلا शर्तें end ");
  // A narrow Han paragraph breaks between its characters.
  EXPECT_GT(wrap_text_block("条款条款条款条款条款条款 الشروط", 0, 12.5f, 40).size(), 2u);
}

TEST_F(PaintedWidgets, CentredParagraphsCentreEveryLine) {
  const std::string text = "الفقرة الأولى\nSecond";
  // The width of 300 starts at 100, so both lines must centre on 250, whichever direction they are
  // read in.
  paint_paragraph(ctx, painter, text, {255, 255, 255, 255}, 100, 10, 300, 14);
  const auto painted = painted_lines(painter);
  ASSERT_EQ(painted.size(), 2u);
  for (const auto& line : painted) EXPECT_NEAR(line.rect.centre().x, 250, 0.01);
}

TEST_F(PaintedWidgets, KeptWrappedLinesEqualFreshOnes) {
  const std::string word = "\u0634\u0631\u0648\u0637";
  std::string text;
  for (int i = 0; i < 60; ++i) text += word + " ";
  // 60 comes back after 200, so a block that was kept earlier is asked for again after another
  // one.
  for (float width : {60.0f, 200.0f, 60.0f}) {
    const auto kept = wrapped_block_lines(text, 0, 12, width);
    EXPECT_EQ(*kept, wrap_text_block(text, 0, 12, width)) << width;
    // Compares the pointers and not the lines, so wrapping again to an equal result would fail
    // here.
    EXPECT_EQ(wrapped_block_lines(text, 0, 12, width), kept) << "the second call is served from what was kept";
  }
  EXPECT_NE(wrapped_block_lines(text, 0, 8, 200)->size(), wrapped_block_lines(text, 0, 24, 200)->size()) << "the size is part of the key";
  // Pointers again: another face needs an entry of its own even if its lines come out the same.
  EXPECT_NE(wrapped_block_lines(text, 0, 12, 200), wrapped_block_lines(text, 3, 12, 200)) << "so is the face";
  // More blocks than are kept: the oldest goes, and is wrapped again equal.
  for (std::size_t i = 0; i <= kWrappedBlocksKept; ++i) wrapped_block_lines(text + std::to_string(i), 0, 12, 60);
  EXPECT_EQ(*wrapped_block_lines(text, 0, 12, 60), wrap_text_block(text, 0, 12, 60));
}

TEST_F(PaintedWidgets, EveryCloseButtonIsTrueOnEscape) {
  // The pointer at (5, 5) is away from both crosses, centred on (474, 26) and (274, 126), so a
  // true can only come from Escape. The key is put into one frame's input, and the third call
  // below shows that it does not last into the next.
  auto frame = [&](bool escape) {
    toolkit::FrameInput input;
    input.pointer.position = Vec2{5, 5};
    if (escape) input.keys.push_back({toolkit::Key::Escape, {}, false});
    ctx.begin_frame(input);
    const bool first = paint_close_button(ctx, painter, "close-a", 0, 500);
    const bool second = paint_close_button(ctx, painter, "close-b", 100, 300);
    return std::pair{first, second};
  };
  EXPECT_EQ(frame(false), (std::pair{false, false}));
  EXPECT_EQ(frame(true), (std::pair{true, true}));
  EXPECT_EQ(frame(false), (std::pair{false, false}));
  // A click on one button is that button's alone.
  toolkit::FrameInput at;
  // The centre of the first cross: 500 - 26 across and 0 + 26 down.
  at.pointer.position = Vec2{474, 26};
  // The button is painted under the resting pointer for one frame before the frame that brings the
  // click.
  ctx.begin_frame(at);
  paint_close_button(ctx, painter, "close-a", 0, 500);
  at.pointer.primary_click = true;
  ctx.begin_frame(at);
  EXPECT_TRUE(paint_close_button(ctx, painter, "close-a", 0, 500));
  EXPECT_FALSE(paint_close_button(ctx, painter, "close-b", 100, 300));
}

// Encodes a picture of one colour, its alpha straight and not multiplied in, which is how PNG
// stores it.
std::vector<std::uint8_t> rgba_png(std::uint32_t w, std::uint32_t h, Rgba8 straight) {
  std::vector<std::uint8_t> pixels;
  for (std::uint32_t i = 0; i < w * h; ++i) pixels.insert(pixels.end(), {straight.r, straight.g, straight.b, straight.a});
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = w;
  image.height = h;
  image.format = PNG_FORMAT_RGBA;
  png_alloc_size_t size = 0;
  // Without a buffer this call only works out the size needed; the next one writes into a buffer
  // of that size, and the resize keeps the bytes really written.
  png_image_write_to_memory(&image, nullptr, &size, 0, pixels.data(), 0, nullptr);
  std::vector<std::uint8_t> out(size);
  png_image_write_to_memory(&image, out.data(), &size, 0, pixels.data(), 0, nullptr);
  out.resize(size);
  return out;
}

TEST_F(PaintedWidgets, PicturesDecodeOnAWorkerPremultipliedAndWithinTheLimit) {
  // The longer side must come down to 64, so 200 × 100 is uploaded as 64 × 32 with its proportions
  // kept.
  ctx.set_max_texture_size(64);
  PictureLoader loader;
  // Counted before the worker starts: a quick one wakes the window at once.
  const int wakes = ctx.handle_repaints();
  loader.load(ctx, "cover", rgba_png(200, 100, {200, 100, 50, 128}));
  EXPECT_FALSE(loader.texture()) << "the stand-in until the picture is uploaded";
  EXPECT_TRUE(ctx.uploads().empty()) << "load() decodes and uploads nothing itself";
  // Waits for the decoding only; the result stays with the loader until update() uploads it.
  loader.join();
  EXPECT_TRUE(loader.loading()) << "until the frame takes the result";
  EXPECT_EQ(ctx.handle_repaints(), wakes + 1) << "the worker asks for the frame that shows it";
  ASSERT_TRUE(loader.update(ctx));
  EXPECT_FALSE(loader.loading());
  ASSERT_EQ(ctx.uploads().size(), 1u);
  const auto& upload = ctx.uploads().back();
  EXPECT_EQ(upload.name, "cover");
  EXPECT_EQ(upload.width, 64u);
  EXPECT_EQ(upload.height, 32u);
  // Each colour is multiplied by 128 / 255: 200, 100 and 50 become 100, 50 and 25, and the alpha
  // stays 128.
  EXPECT_EQ((std::vector<int>{upload.pixels[0], upload.pixels[1], upload.pixels[2], upload.pixels[3]}),
            (std::vector<int>{100, 50, 25, 128}));
  EXPECT_EQ(loader.update(ctx), loader.texture()) << "uploaded once";
  EXPECT_EQ(ctx.uploads().size(), 1u);

  // Bytes that do not decode, and a failed upload: no picture, not loading,
  // and not tried again until asked anew.
  const std::uint8_t gif[] = {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0, 0, 0, ';'};
  // These bytes are a GIF header followed at once by the end mark, so they hold no image to
  // decode.
  loader.load(ctx, "gif", gif);
  EXPECT_FALSE(loader.texture()) << "a new picture drops the old one at once";
  EXPECT_EQ(ctx.live_textures(), 0u);
  loader.join();
  EXPECT_FALSE(loader.update(ctx));
  EXPECT_FALSE(loader.loading());
  // Still asked for although nothing came of it, which tells a failed picture from one never
  // requested or cleared.
  EXPECT_TRUE(loader.asked());
  ctx.set_upload_fails(true);
  // A sound PNG this time, so it is the upload that fails and not the decoding.
  loader.load(ctx, "failed", rgba_png(2, 2, {1, 2, 3, 255}));
  loader.join();
  EXPECT_FALSE(loader.update(ctx));
  EXPECT_FALSE(loader.loading());
  ctx.set_upload_fails(false);
}

TEST_F(PaintedWidgets, OnlyTheLatestPictureAskedForIsShown) {
  // The two sizes differ, so the width of the texture also tells which picture won.
  const auto red = rgba_png(8, 8, {255, 0, 0, 255});
  const auto blue = rgba_png(4, 4, {0, 0, 255, 255});
  {
    PictureLoader loader;
    loader.load(ctx, "first", red);
    loader.load(ctx, "second", blue);  // before the first worker is done
    // Both pictures have been asked for by now, and update() must hand out the second whichever
    // was decoded first.
    loader.join();
    ASSERT_TRUE(loader.update(ctx));
    EXPECT_EQ(loader.texture()->name(), "second");
    EXPECT_EQ(loader.texture()->width(), 4u);

    loader.load(ctx, "cleared", red);
    loader.clear();  // "Remove" while it decodes: the late picture stays away
    EXPECT_FALSE(loader.asked());
    loader.join();
    EXPECT_FALSE(loader.update(ctx));
    EXPECT_EQ(ctx.live_textures(), 0u);

    // No join and no update here: the loader is destroyed at the closing brace with this picture
    // still pending, and nothing may be left uploaded.
    loader.load(ctx, "left", red);  // the dialog closes while this decodes
  }
  EXPECT_EQ(ctx.live_textures(), 0u) << "the worker was joined and its picture dropped";
}

}  // namespace
}  // namespace quobra
